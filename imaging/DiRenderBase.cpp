#include "imaging/DiRenderBase.h"

#include <cstdint>

#include "imaging/DiPixelBase.h"

DiRenderBase::DiRenderBase(const DiPixelBase* pixels, Uint32 frameSize_, Uint32 frame, Uint32 maxValue_)
    : count(0), frameSize(frameSize_), usedValues(nullptr), maxValue(maxValue_)
{
    // The frame's first value, in 64 bits: a large frame number times a
    // large frame must not wrap round onto the pixels of an earlier frame.
    const std::uint64_t start = static_cast<std::uint64_t>(frame) * frameSize_;
    if (pixels != nullptr && pixels->getCount() > start) {
        const std::uint64_t left = pixels->getCount() - start;
        count = left > frameSize_ ? frameSize_ : static_cast<Uint32>(left);
    }
}

DiRenderBase::~DiRenderBase()
{
    delete[] usedValues;
}
