#ifndef IMAGING_DISTOREDPIXELBASE_H
#define IMAGING_DISTOREDPIXELBASE_H

#include "foundation/FndTypes.h"
#include "imaging/DiRepresentation.h"

// The input-representation: the stored PixelData value converted to one
// integer per pixel value.  Created by the image base, read by the modality
// transformation and the modality input templates.
class DiStoredPixelBase
{
public:
    explicit DiStoredPixelBase(int bitsStored)
        : count(0), bits(bitsStored), absMinimum(0), absMaximum(0) {}
    virtual ~DiStoredPixelBase() {}

    // Finds the smallest and largest value; false without values.
    virtual bool determineMinMax() = 0;
    virtual DiRepresentation representationCode() const = 0;
    // The values, or null.
    virtual const void* dataArray() const = 0;
    // Forgets the array without freeing it: the caller has taken it over.
    virtual void releaseDataArray() = 0;
    // The smallest and largest value (after determineMinMax).
    virtual double minValue() const = 0;
    virtual double maxValue() const = 0;

    // Number of values in the array.
    Uint32 getCount() const { return count; }
    // BitsStored of the image.
    int getBits() const { return bits; }
    // The range that BitsStored bits can hold in the values' signedness.
    double getAbsMinimum() const { return absMinimum; }
    double getAbsMaximum() const { return absMaximum; }

protected:
    Uint32 count;
    int bits;
    double absMinimum;
    double absMaximum;

private:
    DiStoredPixelBase(const DiStoredPixelBase&);
    DiStoredPixelBase& operator=(const DiStoredPixelBase&);
};

#endif
