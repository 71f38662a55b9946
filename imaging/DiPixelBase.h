#ifndef IMAGING_DIPIXELBASE_H
#define IMAGING_DIPIXELBASE_H

#include "foundation/FndTypes.h"
#include "imaging/DiRepresentation.h"

// The pixel values of an image at one stage, whatever their type: the
// inter-representation and its copies are reached through it.
class DiPixelBase
{
public:
    explicit DiPixelBase(Uint32 pixelCount) : count(pixelCount) {}
    virtual ~DiPixelBase() {}

    // The type of the values held.
    virtual DiRepresentation representationCode() const = 0;
    // Samples per pixel.
    virtual int planeCount() const = 0;
    // The first value (a read-only view), or null.
    virtual const void* dataArray() const = 0;
    // The address of the object's own array pointer, through which a caller
    // takes the array over or exchanges it; the object frees whatever that
    // pointer holds when it is destroyed.
    virtual void** dataArrayAddress() = 0;

    // Number of values held: all frames, all samples.
    Uint32 getCount() const { return count; }

protected:
    Uint32 count;

private:
    DiPixelBase(const DiPixelBase&);
    DiPixelBase& operator=(const DiPixelBase&);
};

#endif
