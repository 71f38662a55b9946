#ifndef IMAGING_DIRENDERBASE_H
#define IMAGING_DIRENDERBASE_H

#include <cstdio>
#include <ostream>

#include "foundation/FndTypes.h"
#include "imaging/DiRepresentation.h"

class DiPixelBase;

// The output-representation of one rendered frame: an array of one output
// value per pixel, 8, 16 or 32 bits wide.  The monochrome image owns one at
// a time and reads it only through these operations; the output renderer
// (a library above this one) provides the instances.
class DiRenderBase
{
public:
    // frameSize values per frame; count becomes the values of this frame
    // that the pixel object holds (0 when the frame lies beyond them, never
    // more than frameSize).
    DiRenderBase(const DiPixelBase* pixels, Uint32 frameSize, Uint32 frame, Uint32 maxValue);
    virtual ~DiRenderBase();

    // The DiRepresentation of the output value type.
    virtual DiRepresentation representationCode() const = 0;
    // The output values, or null when nothing was rendered.
    virtual const void* outputData() const = 0;
    // Hands the output array over to the caller, who took it from
    // outputData() and now frees it; nothing is freed here.
    virtual void releaseOutputData() = 0;
    // Bytes per output value: 1, 2 or 4.
    virtual int itemSize() const = 0;
    // Writes every value of the frame as "%lu "; 1, or 0 without data.
    virtual int printValues(std::FILE* stream) const = 0;
    // Writes every value of the frame followed by " "; 1, or 0 without data.
    virtual int streamValues(std::ostream& stream) const = 0;
    // Builds the table of the output values used (once; only for a maximum
    // value from 1 to 65535).
    virtual void usedValueTable() = 0;

    // The values that the frame's pixels give (at most frameSize).
    Uint32 count;
    // Rows x Columns: the number of values in the output array.
    Uint32 frameSize;
    // maxValue + 1 bytes, 1 for each output value used; null until built.
    Uint8* usedValues;
    // The larger end of the output range minus the smaller.
    Uint32 maxValue;

private:
    DiRenderBase(const DiRenderBase&);
    DiRenderBase& operator=(const DiRenderBase&);
};

#endif
