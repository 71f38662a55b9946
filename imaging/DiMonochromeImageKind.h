#ifndef IMAGING_DIMONOCHROMEIMAGEKIND_H
#define IMAGING_DIMONOCHROMEIMAGEKIND_H

#include <new>

#include "imaging/DiMonochromeImage.h"

// What MONOCHROME1 and MONOCHROME2 images differ in: the inversion they
// render with (1 for MONOCHROME1, where the smallest value is white) and the
// class of the copies they make (Self).
template <class Self, int Inversion>
class DiMonochromeImageKind : public DiMonochromeImage
{
public:
    using DiMonochromeImage::DiMonochromeImage;

    // 2
    bool renderFrameInto(void* buffer, Uint32 size, Uint32 frame, int bits, int planar) override
    {
        return renderFrameData(buffer, size, frame, bits, planar, Inversion) != nullptr;
    }
    // 3
    const void* renderFrame(Uint32 frame, int bits, int planar) override
    {
        return renderFrameData(nullptr, 0, frame, bits, planar, Inversion);
    }
    // 8: count 0 copies every frame from firstFrame on.
    DiImageBase* copyFrames(Uint32 firstFrame, Uint32 count) const override
    {
        return new (std::nothrow) Self(self(), firstFrame, count);
    }
    // 14: the weights mean nothing to a grayscale image: a copy of all
    // frames.
    DiImageBase* copyAsMonochrome(double, double, double) const override { return copyFrames(0, 0); }
    // 9: sizes of 0 or above 65535 (and a left or top beyond 32 bits) give
    // null; they are checked before they become 16 bits.
    DiImageBase* copyScaled(signed long left, signed long top, Uint32 sourceColumns, Uint32 sourceRows,
                            Uint32 columns, Uint32 rows, int interpolate, int keepAspect,
                            Uint16 fillValue) const override
    {
        if (!scalingFits(left, top, sourceColumns, sourceRows, columns, rows))
            return nullptr;
        return new (std::nothrow)
            Self(self(), DiScaledCopy(), static_cast<Sint32>(left), static_cast<Sint32>(top),
                 static_cast<Uint16>(sourceColumns), static_cast<Uint16>(sourceRows), static_cast<Uint16>(columns),
                 static_cast<Uint16>(rows), interpolate, keepAspect, fillValue);
    }
    // 11
    DiImageBase* copyFlipped(int horizontal, int vertical) const override
    {
        return new (std::nothrow) Self(self(), DiFlippedCopy(), horizontal, vertical);
    }
    // 13
    DiImageBase* copyRotated(int degrees) const override
    {
        return new (std::nothrow) Self(self(), DiRotatedCopy(), degrees);
    }

protected:
    const Self* self() const { return static_cast<const Self*>(this); }
};

#endif
