#ifndef IMAGING_DIMONOSCALEDPIXELTEMPLATE_H
#define IMAGING_DIMONOSCALEDPIXELTEMPLATE_H

#include <cstdint>
#include "foundation/FndTypes.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "imaging/DiPixelArithmetic.h"
#include "imaging/DiScalerTemplate.h"

// The inter-representation of a scaled or clipped copy of a monochrome
// image: destination columns x rows x frames values computed by the scaler
// from the source's values, sharing its modality transformation; its minimum
// and maximum come from the new values.
//
// The copy stays without an array (and reports why) when the source holds
// values of another type, fewer than columns x rows x frames values, when
// the copy would hold none or more than one array can, or when the scaler
// refuses the sizes or the clipping area.
template <typename T>
class DiMonoScaledPixelTemplate : public DiMonoPixelTemplate<T>, public DiScalerTemplate<T>
{
public:
    // columns, rows: the source image; left, top, sourceColumns,
    // sourceRows: the clipping area in it (left and top may be negative);
    // destColumns, destRows: the copy; modalityBits: the bits of the
    // source's modality transformation (0 without one); interpolate: 0 none,
    // 1 smooth, 2 expand or reduce; fillValue: the level of pixels outside
    // the image, 0 to 65535.
    DiMonoScaledPixelTemplate(const DiMonoPixelBase* pixel, Uint16 aColumns, Uint16 aRows, Sint32 aLeft, Sint32 aTop,
                              Uint16 aSourceColumns, Uint16 aSourceRows, Uint16 aDestColumns, Uint16 aDestRows,
                              Uint32 aFrames, int modalityBits, int interpolate, Uint16 fillValue)
        : DiMonoPixelTemplate<T>(pixel, diPixelCountFor(diFrameValues(aDestColumns, aDestRows, aFrames))),
          DiScalerTemplate<T>(1, aColumns, aRows, aLeft, aTop, aSourceColumns, aSourceRows, aDestColumns, aDestRows,
                              aFrames)
    {
        if (pixel == nullptr || pixel->getCount() == 0)
            return;
        if (!this->acceptsSource(pixel, this->sourceValues(), this->destinationValues()))
            return;
        scaleFrom(static_cast<const T*>(pixel->dataArray()), modalityBits, interpolate, fillValue);
        this->determineMinMax(0, 0, 1);
    }
    ~DiMonoScaledPixelTemplate() override {}

    // Fills the copy from source values (sourceValues() of them): the array
    // is allocated and the frames are resampled; a refused or failed
    // resampling leaves no array.
    void scaleFrom(const T* source, int modalityBits, int interpolate, Uint16 fillValue)
    {
        if (source == nullptr || this->refuses(interpolate) || !diReplaceArray(this->data, this->count))
            return;
        const T* const src[1] = {source};
        T* const dest[1] = {this->data};
        if (!this->resampleFrames(src, dest, interpolate, fillLevel(modalityBits, fillValue))) {
            delete[] this->data;
            this->data = nullptr;
        }
    }

    // The fill value on the scale of bits bits: fillValue x (2^bits - 1) /
    // 65535, truncated, stored as T (8 bits and 65535 give -1 in a Sint8);
    // 0 for bits 0.
    static T fillLevel(int modalityBits, Uint16 fillValue)
    {
        const std::uint64_t mask =
            modalityBits >= 32 ? 0xFFFFFFFFull : diLowMask(static_cast<unsigned int>(modalityBits > 0 ? modalityBits : 0));
        return diLowBitsAs<T>(static_cast<std::int64_t>(fillValue * mask / 65535));
    }
};

#endif
