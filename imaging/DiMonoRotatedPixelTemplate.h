#ifndef IMAGING_DIMONOROTATEDPIXELTEMPLATE_H
#define IMAGING_DIMONOROTATEDPIXELTEMPLATE_H

#include "foundation/FndTypes.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "imaging/DiRotatorTemplate.h"

// The inter-representation of a rotated copy of a monochrome image:
// destination columns x rows x frames values turned from the source's,
// sharing its modality transformation.  Its minimum and maximum stay 0.  An
// angle other than 90, 180 and 270 gives the source's values unchanged.
//
// The copy stays without an array (and reports why) when the source holds
// values of another type or fewer than destination columns x rows x frames
// values (what every turn reads), or when the copy would hold none or more
// than one array can.
template <typename T>
class DiMonoRotatedPixelTemplate : public DiMonoPixelTemplate<T>, public DiRotatorTemplate<T>
{
public:
    // sourceColumns, sourceRows: the image before the turn; destColumns,
    // destRows: after it (exchanged for 90 and 270 degrees).
    DiMonoRotatedPixelTemplate(const DiMonoPixelBase* pixel, Uint16 aSourceColumns, Uint16 aSourceRows,
                               Uint16 aDestColumns, Uint16 aDestRows, Uint32 aFrames, int degrees)
        : DiMonoPixelTemplate<T>(pixel, diPixelCountFor(diFrameValues(aDestColumns, aDestRows, aFrames))),
          DiRotatorTemplate<T>(1, aSourceColumns, aSourceRows, aDestColumns, aDestRows, aFrames)
    {
        if (pixel == nullptr || pixel->getCount() == 0)
            return;
        if (!this->acceptsSource(pixel, this->destinationValues(), this->destinationValues()))
            return;
        rotateFrom(static_cast<const T*>(pixel->dataArray()), degrees);
    }
    ~DiMonoRotatedPixelTemplate() override {}

    // Fills the copy from source values (destination columns x rows x
    // frames of them): 90 turnClockwise, 180 turnHalf, 270
    // turnCounterClockwise, any other angle a plain copy.
    void rotateFrom(const T* source, int degrees)
    {
        if (source == nullptr || !diReplaceArray(this->data, this->count))
            return;
        const T* const src[1] = {source};
        T* const dest[1] = {this->data};
        if (degrees == 90)
            this->turnClockwise(src, dest);
        else if (degrees == 180)
            this->turnHalf(src, dest);
        else if (degrees == 270)
            this->turnCounterClockwise(src, dest);
        else
            this->copyFrames(src, dest);
    }
};

#endif
