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
    // 9, 11, 13
    DiImageBase* copyScaled(signed long, signed long, Uint32, Uint32, Uint32, Uint32, int, int,
                            Uint16) const override
    {
        return nullptr;
    }
    DiImageBase* copyFlipped(int, int) const override { return nullptr; }
    DiImageBase* copyRotated(int) const override { return nullptr; }

protected:
    const Self* self() const { return static_cast<const Self*>(this); }
};

#endif
