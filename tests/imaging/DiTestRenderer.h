#ifndef TESTS_IMAGING_DITESTRENDERER_H
#define TESTS_IMAGING_DITESTRENDERER_H

// A small output renderer for the image library's tests and fuzz target,
// registered through the renderer factory in place of the rendering library:
// it records every request it is given and fills the output array as the
// real renderer's contract asks (frame size Rows x Columns, the frame's
// values present in the inter-representation, zeros past them, the
// caller's buffer used and left the caller's, nothing rendered for three
// samples of 8 bits), with values of its own: a linear mapping of the
// modality's absolute range onto low..high, and the set pixels of every
// visible overlay plane (of the frame the set's frame offset names) as the
// larger end of the range.

#include <cstdint>
#include <cstdio>
#include <new>
#include <ostream>

#include "foundation/FndTypes.h"
#include "imaging/DiMessage.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelBase.h"
#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "imaging/DiOverlaySet.h"
#include "imaging/DiRenderBase.h"
#include "imaging/DiRendererFactory.h"
#include "imaging/DiRepresentationBase.h"

// What the test renderer was asked.
struct DiTestRenderRecord
{
    int calls = 0;
    // The last request (its pointers are valid only while the image lives).
    DiRenderRequest request;
    // The factory gives null, as when the object cannot be allocated.
    bool failAllocation = false;
};

inline DiTestRenderRecord& diTestRenderRecord()
{
    static DiTestRenderRecord record;
    return record;
}

// The value the test renderer gives modality value v of the range
// absMin..absMax for the output range low..high.
inline Uint32 diTestRenderValue(double v, double absMin, double absMax, Uint32 low, Uint32 high)
{
    if (!(absMax > absMin))
        return low;
    double out = static_cast<double>(low) +
                 (v - absMin) * (static_cast<double>(high) - static_cast<double>(low)) / (absMax - absMin);
    const double lo = low < high ? low : high;
    const double hi = low < high ? high : low;
    if (!(out >= lo))
        out = lo;
    if (out > hi)
        out = hi;
    return static_cast<Uint32>(out);
}

template <typename T3>
class DiTestRenderer : public DiRenderBase, public DiRepresentationBase
{
public:
    explicit DiTestRenderer(const DiRenderRequest& r)
        : DiRenderBase(r.pixels, static_cast<Uint32>(r.rows) * r.columns, r.frame,
                       r.low > r.high ? r.low - r.high : r.high - r.low),
          outputArray(nullptr), ownsArray(r.buffer == nullptr)
    {
        if (r.pixels == nullptr || count == 0)
            return;
        if (r.samples > 1 && sizeof(T3) == 1) {
            DiMessageLine(true, "WARNING: ") << "pastel color output not supported !";
            return;
        }
        outputArray = static_cast<T3*>(r.buffer);
        const void* in = r.pixels->dataArray();
        if (in == nullptr) {
            outputArray = nullptr;
            return;
        }
        if (outputArray == nullptr)
            outputArray = new (std::nothrow) T3[frameSize];
        if (outputArray == nullptr)
            return;
        const DiMonoPixelBase* mono = dynamic_cast<const DiMonoPixelBase*>(r.pixels);
        const DiModalityTransformation* m = mono != nullptr ? mono->getModality() : nullptr;
        const double absMin = m != nullptr ? m->absMinimum : 0.0;
        const double absMax = m != nullptr ? m->absMaximum : 0.0;
        const std::uint64_t start = static_cast<std::uint64_t>(r.frame) * frameSize;
        for (Uint32 i = 0; i < count; ++i)
            outputArray[i] =
                static_cast<T3>(diTestRenderValue(valueAt(r.inputRepresentation, in, start + i), absMin, absMax,
                                                  r.low, r.high));
        for (Uint32 i = count; i < frameSize; ++i)
            outputArray[i] = 0;
        drawOverlays(r);
    }
    ~DiTestRenderer() override
    {
        if (ownsArray)
            delete[] outputArray;
    }

    DiRepresentation representationCode() const override { return DiRepresentationOf<T3>::value; }
    const void* outputData() const override { return outputArray; }
    void releaseOutputData() override
    {
        outputArray = nullptr;
        ownsArray = false;
    }
    int itemSize() const override { return sizeof(T3); }
    int printValues(std::FILE* stream) const override
    {
        if (outputArray == nullptr)
            return 0;
        for (Uint32 i = 0; i < frameSize; ++i)
            std::fprintf(stream, "%lu ", static_cast<unsigned long>(outputArray[i]));
        return 1;
    }
    int streamValues(std::ostream& stream) const override
    {
        if (outputArray == nullptr)
            return 0;
        for (Uint32 i = 0; i < frameSize; ++i)
            stream << static_cast<unsigned long>(outputArray[i]) << " ";
        return 1;
    }
    void usedValueTable() override
    {
        if (usedValues != nullptr || maxValue == 0 || maxValue >= 65536)
            return;
        usedValues = new (std::nothrow) Uint8[maxValue + 1]();
        if (usedValues != nullptr && outputArray != nullptr)
            for (Uint32 i = 0; i < count; ++i)
                if (outputArray[i] <= maxValue)
                    usedValues[outputArray[i]] = 1;
    }

private:
    static double valueAt(DiRepresentation type, const void* data, std::uint64_t i)
    {
        switch (type) {
        case DiRepUint8: return static_cast<const Uint8*>(data)[i];
        case DiRepSint8: return static_cast<const Sint8*>(data)[i];
        case DiRepUint16: return static_cast<const Uint16*>(data)[i];
        case DiRepSint16: return static_cast<const Sint16*>(data)[i];
        case DiRepUint32: return static_cast<const Uint32*>(data)[i];
        case DiRepSint32: return static_cast<const Sint32*>(data)[i];
        }
        return 0;
    }

    void drawOverlays(const DiRenderRequest& r)
    {
        if (r.overlaySets == nullptr)
            return;
        const T3 mark = static_cast<T3>(r.low > r.high ? r.low : r.high);
        for (int s = 0; s < 2; ++s) {
            const DiOverlaySet* set = r.overlaySets[s];
            const DiOverlayPlaneTable* table = set != nullptr ? set->planeTable : nullptr;
            const std::uint64_t frame = static_cast<std::uint64_t>(r.frame) + (set != nullptr ? set->frameOffset : 0);
            for (Uint32 p = 0; table != nullptr && frame <= 0xFFFFFFFFull && p < table->capacity; ++p) {
                DiOverlayBitPlane* plane = table->planes[p];
                if (plane == nullptr || !plane->isVisible() || !plane->reset(static_cast<Uint32>(frame)))
                    continue;
                for (Uint32 y = 0; y < plane->rows; ++y) {
                    const std::int64_t row = static_cast<std::int64_t>(plane->top) + y - set->topOffset;
                    plane->setStart(y, 0);
                    for (Uint32 x = 0; x < plane->columns; ++x) {
                        const std::int64_t column = static_cast<std::int64_t>(plane->left) + x - set->leftOffset;
                        if (plane->getNextBit() && row >= 0 && row < r.rows && column >= 0 && column < r.columns)
                            outputArray[row * r.columns + column] = mark;
                    }
                }
            }
        }
    }

    T3* outputArray;
    bool ownsArray;
};

// Records the request and builds the test renderer for the depth asked.
inline DiRenderBase* diTestRendererFactory(const DiRenderRequest& request)
{
    DiTestRenderRecord& record = diTestRenderRecord();
    ++record.calls;
    record.request = request;
    if (record.failAllocation)
        return nullptr;
    if (request.bits <= 8)
        return new (std::nothrow) DiTestRenderer<Uint8>(request);
    if (request.bits <= 16)
        return new (std::nothrow) DiTestRenderer<Uint16>(request);
    return new (std::nothrow) DiTestRenderer<Uint32>(request);
}

// Registers the test renderer for as long as it lives, with a fresh record;
// the renderer registered before comes back afterwards.
class DiTestRendererScope
{
public:
    DiTestRendererScope() : saved(diGetRendererFactory())
    {
        diTestRenderRecord() = DiTestRenderRecord();
        diSetRendererFactory(&diTestRendererFactory);
    }
    ~DiTestRendererScope() { diSetRendererFactory(saved); }

private:
    DiRendererFactory saved;
};

#endif
