#ifndef IMAGING_DIMODALITYINPUTTEMPLATE_H
#define IMAGING_DIMODALITYINPUTTEMPLATE_H

#include <cstdint>
#include <new>
#include <type_traits>

#include "foundation/FndTypes.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiMessage.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "imaging/DiPixelArithmetic.h"
#include "imaging/DiStoredPixelBase.h"

// Applies the modality transformation: reads the input-representation of
// stored values of type TIn and fills the inter-representation with modality
// values of type TOut (the type the transformation chose), through the
// modality LUT (modlut) or RescaleSlope and RescaleIntercept (rescale).
// When both types have the same width the input array is taken over and
// rewritten in place.  An object without array stands for a failure.
//
// 32-bit input is mapped through a modality LUT as well: the transformation
// chose the output type from the LUT's entries, so the values must be the
// LUT's (copying the stored values into that type would cut them).
template <typename TIn, typename TOut>
class DiModalityInputTemplate : public DiMonoPixelTemplate<TOut>
{
public:
    DiModalityInputTemplate(DiStoredPixelBase* input, DiModalityTransformation* aModality)
        : DiMonoPixelTemplate<TOut>(input, aModality)
    {
        if (input == nullptr || this->count == 0)
            return;
        DiModalityTransformation* m = this->modality;
        if (m != nullptr && m->hasLut && m->lut != nullptr) {
            modlut(input);
            this->determineMinMax(diClampToType<TOut>(m->minValue), diClampToType<TOut>(m->maxValue), 0x1);
        } else if (m != nullptr && m->hasRescale) {
            rescale(input, m->rescaleSlope, m->rescaleIntercept);
            this->determineMinMax(diClampToType<TOut>(m->minValue), diClampToType<TOut>(m->maxValue), 0x1);
        } else {
            rescale(input, 1.0, 0.0);
            this->determineMinMax(diClampToType<TOut>(input->minValue()), diClampToType<TOut>(input->maxValue()),
                                  0x1);
        }
    }

    // A table of rangeSize output values when there are more than three
    // pixels per possible stored value; false (no table) otherwise or when
    // it cannot be allocated.  The caller frees it with delete[].
    bool createAdditionalLut(TOut*& table, std::uint64_t rangeSize) const
    {
        table = nullptr;
        if (!diTableIsWorthIt(this->count, rangeSize))
            return false;
        table = new (std::nothrow) TOut[rangeSize];
        if (table == nullptr)
            return false;
        DiMessageLine(DiMsgInfo) << DiAdditionalLutText;
        return true;
    }

    // Maps every value through the modality LUT: values at or below the
    // first input value mapped take the first entry, values at or above the
    // last mapped one the last entry.
    void modlut(DiStoredPixelBase* input);
    // Every value becomes slope x value + intercept, truncated toward zero
    // and clamped to the output type.
    void rescale(DiStoredPixelBase* input, double slope, double intercept);

private:
    static const bool SmallInput = sizeof(TIn) <= 2;

    // The input values, and the output array: the input's own (taken over)
    // for types of the same width, else a new one.  False when there is none.
    bool prepare(DiStoredPixelBase* input, const TIn*& in);
    // Every output value is map(input value): through the additional LUT
    // over the input's absolute range when it pays (8- and 16-bit input),
    // else computed for each pixel.
    template <typename Map>
    void mapValues(const DiStoredPixelBase* input, const TIn* in, Map map);
};

template <typename TIn, typename TOut>
template <typename Map>
void DiModalityInputTemplate<TIn, TOut>::mapValues(const DiStoredPixelBase* input, const TIn* in, Map map)
{
    TOut* out = this->data;
    const Uint32 n = this->count;
    if constexpr (SmallInput) {
        const double absMin = input->getAbsMinimum();
        const std::uint64_t range = diRangeSize(absMin, input->getAbsMaximum());
        TOut* table = nullptr;
        if (createAdditionalLut(table, range)) {
            diMapThroughTable(in, out, n, table, static_cast<std::int64_t>(absMin), range, map);
            delete[] table;
            return;
        }
    }
    for (Uint32 i = 0; i < n; ++i)
        out[i] = map(in[i]);
}

template <typename TIn, typename TOut>
bool DiModalityInputTemplate<TIn, TOut>::prepare(DiStoredPixelBase* input, const TIn*& in)
{
    in = static_cast<const TIn*>(input->dataArray());
    if (in == nullptr)
        return false;
    delete[] this->data;
    this->data = nullptr;
    if (sizeof(TIn) == sizeof(TOut)) {
        // Same width, signed and unsigned of one type: the array is
        // reinterpreted, each value rewritten where it stands.
        input->releaseDataArray();
        this->data = reinterpret_cast<TOut*>(const_cast<TIn*>(in));
    } else {
        this->data = new (std::nothrow) TOut[this->count];
    }
    return this->data != nullptr;
}

template <typename TIn, typename TOut>
void DiModalityInputTemplate<TIn, TOut>::modlut(DiStoredPixelBase* input)
{
    const DiModalityTransformation* m = this->modality;
    const DiDicomLut* lut = m != nullptr ? m->lut : nullptr;
    if (input == nullptr || lut == nullptr || !lut->isValid() || lut->data == nullptr || lut->count == 0)
        return;
    const TIn* in = nullptr;
    if (!prepare(input, in))
        return;
    DiMessageLine(DiMsgInfo) << "using modality routine 'modlut()'";

    // Index arithmetic in 64 bits: first + count - 1 overflows 16.
    const std::int64_t first = std::is_signed<TIn>::value ? lut->signedFirstEntry()
                                                          : static_cast<std::int64_t>(lut->unsignedFirstEntry());
    const std::int64_t last = first + static_cast<std::int64_t>(lut->count) - 1;
    const Uint16* entries = lut->data;
    const Uint16 firstEntry = entries[0];
    const Uint16 lastEntry = entries[lut->count - 1];
    auto map = [&](std::int64_t x) -> TOut {
        const Uint16 e = x <= first ? firstEntry : (x >= last ? lastEntry : entries[x - first]);
        return diLowBitsAs<TOut>(e);
    };
    mapValues(input, in, map);
}

template <typename TIn, typename TOut>
void DiModalityInputTemplate<TIn, TOut>::rescale(DiStoredPixelBase* input, double slope, double intercept)
{
    if (input == nullptr)
        return;
    const TIn* in = nullptr;
    if (!prepare(input, in))
        return;
    TOut* out = this->data;
    const Uint32 n = this->count;
    if (slope == 1.0 && intercept == 0.0) {
        // Taken over, the values stay as they are; copied, they keep their
        // low bits.
        if (static_cast<const void*>(out) != static_cast<const void*>(in))
            for (Uint32 i = 0; i < n; ++i)
                out[i] = diLowBitsAs<TOut>(in[i]);
        return;
    }
    DiMessageLine(DiMsgInfo) << "using modality routine 'rescale()'";
    // One form serves every slope and intercept: 1.0 x x is x exactly, and
    // adding 0.0 changes no value (at most the sign of a zero, which
    // truncates to 0 all the same), so a slope of 1 or an intercept of 0
    // needs no test of its own in the pixel loop.
    auto value = [slope, intercept](std::int64_t stored) -> TOut {
        return diClampToType<TOut>(slope * static_cast<double>(stored) + intercept);
    };
    mapValues(input, in, value);
}


// The inter-representation for an input-representation and its modality
// transformation: the DiModalityInputTemplate of the input's type and the
// transformation's representation (the input's own type without one).  The
// caller's reference to modality is taken over, also when nothing is built
// (then null: no input, or a representation outside the six).
DiMonoPixelBase* createModalityInput(DiStoredPixelBase* input, DiModalityTransformation* modality);

#endif
