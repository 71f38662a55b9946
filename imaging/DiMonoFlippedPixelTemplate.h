#ifndef IMAGING_DIMONOFLIPPEDPIXELTEMPLATE_H
#define IMAGING_DIMONOFLIPPEDPIXELTEMPLATE_H

#include "foundation/FndTypes.h"
#include "imaging/DiFlipperTemplate.h"
#include "imaging/DiMonoPixelTemplate.h"

// The inter-representation of a flipped copy of a monochrome image: columns
// x rows x frames values mirrored from the source's, sharing its modality
// transformation.  Its minimum and maximum stay 0.  Without a direction the
// copy holds the source's values unchanged.
//
// The copy stays without an array (and reports why) when the source holds
// values of another type or fewer than columns x rows x frames values, or
// when the copy would hold none or more than one array can.
template <typename T>
class DiMonoFlippedPixelTemplate : public DiMonoPixelTemplate<T>, public DiFlipperTemplate<T>
{
public:
    DiMonoFlippedPixelTemplate(const DiMonoPixelBase* pixel, Uint16 aColumns, Uint16 aRows, Uint32 aFrames,
                               int horizontal, int vertical)
        : DiMonoPixelTemplate<T>(pixel, diPixelCountFor(diFrameValues(aColumns, aRows, aFrames))),
          DiFlipperTemplate<T>(1, aColumns, aRows, aFrames)
    {
        if (pixel == nullptr || pixel->getCount() == 0)
            return;
        if (!this->acceptsSource(pixel, this->destinationValues(), this->destinationValues()))
            return;
        flipFrom(static_cast<const T*>(pixel->dataArray()), horizontal, vertical);
    }
    ~DiMonoFlippedPixelTemplate() override {}

    // Fills the copy from source values (columns x rows x frames of them):
    // both directions mirrorBoth, horizontal mirrorColumns, vertical
    // mirrorRows, neither a plain copy.
    void flipFrom(const T* source, int horizontal, int vertical)
    {
        if (source == nullptr || !diReplaceArray(this->data, this->count))
            return;
        const T* const src[1] = {source};
        T* const dest[1] = {this->data};
        if (horizontal && vertical)
            this->mirrorBoth(src, dest);
        else if (horizontal)
            this->mirrorColumns(src, dest);
        else if (vertical)
            this->mirrorRows(src, dest);
        else
            this->copyFrames(src, dest);
    }
};

#endif
