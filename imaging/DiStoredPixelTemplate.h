#ifndef IMAGING_DISTOREDPIXELTEMPLATE_H
#define IMAGING_DISTOREDPIXELTEMPLATE_H

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include "datamodel/DcmElement.h"
#include "foundation/FndTypes.h"
#include "imaging/DiMessage.h"
#include "imaging/DiPixelArithmetic.h"
#include "imaging/DiRepresentationBase.h"
#include "imaging/DiStoredPixelBase.h"

// The input-representation of one (element word, stored value) type pair:
// the native PixelData value unpacked from the layout that BitsAllocated,
// BitsStored and HighBit describe, masked to BitsStored bits and, for signed
// types, sign-extended.  W is Uint8 for an OB value, Uint16 for OW; T is the
// stored value type.
//
// The whole value is converted, every frame it holds.  Sizes come from the
// file and are not trusted: all bit arithmetic is 64-bit, nothing is read
// beyond the words the value holds (an odd OW byte count gives its whole
// words only), nothing is written beyond the array, and every position the
// value does not fill is 0.  A caller may ask for an array of at least a
// given count (whole frames of a short value); the positions beyond the
// value are 0 as well.
template <typename W, typename T>
class DiStoredPixelTemplate : public DiStoredPixelBase, public DiRepresentationBase
{
public:
    DiStoredPixelTemplate(DcmElement* pixelData, Uint16 bitsAllocated, Uint16 bitsStored, Uint16 highBit,
                          Uint32 minimumCount = 0)
        : DiStoredPixelBase(bitsStored), data(nullptr), minimum(0), maximum(0), rangeKnown(false), readFailed(false)
    {
        setAbsoluteRange(bitsStored);
        if (pixelData != nullptr)
            convert(pixelData, bitsAllocated, bitsStored, highBit, minimumCount);
    }
    ~DiStoredPixelTemplate() override { delete[] data; }

    // The number of values a value of byteLength bytes holds in this word
    // type at bitsAllocated bits each (rounded up), in 64 bits.
    static std::uint64_t countFor(Uint32 byteLength, Uint16 bitsAllocated)
    {
        if (bitsAllocated == 0)
            return 0;
        const std::uint64_t words = byteLength / sizeof(W);
        return (words * WordBits + bitsAllocated - 1) / bitsAllocated;
    }

    void convert(DcmElement* pixelData, Uint16 bitsAllocated, Uint16 bitsStored, Uint16 highBit,
                 Uint32 minimumCount = 0);

    bool determineMinMax() override;
    DiRepresentation representationCode() const override { return DiRepresentationOf<T>::value; }
    const void* dataArray() const override { return data; }
    void releaseDataArray() override { data = nullptr; }
    double minValue() const override { return minimum; }
    double maxValue() const override { return maximum; }

    const T* getData() const { return data; }
    // The element had a value but handed out none (a value that can no
    // longer be loaded from its file, a VR without that array form).
    bool valueUnreadable() const { return readFailed; }

private:
    static const unsigned int WordBits = 8 * sizeof(W);
    static const unsigned int ValueBits = 8 * sizeof(T);

    void setAbsoluteRange(unsigned int b)
    {
        if (b == 0)
            return;
        if (std::is_signed<T>::value) {
            absMinimum = -static_cast<double>(1ull << (b - 1 < 63 ? b - 1 : 63));
            absMaximum = static_cast<double>(diLowMask(b - 1));
        } else {
            absMinimum = 0;
            absMaximum = static_cast<double>(diLowMask(b));
        }
    }

    // The stored value of the lowest `bits` bits of v: for signed types
    // sign-extended from bit `bits` - 1; then the bits of T.
    static T valueOf(std::uint64_t v, unsigned int bits)
    {
        v &= diLowMask(bits);
        if (std::is_signed<T>::value && bits > 0 && ((v >> (bits - 1)) & 1) != 0)
            v |= ~diLowMask(bits);
        const std::uint64_t low = v & diLowMask(ValueBits);
        if (std::is_signed<T>::value && ((low >> (ValueBits - 1)) & 1) != 0)
            return static_cast<T>(static_cast<std::int64_t>(low) - static_cast<std::int64_t>(1ull << ValueBits));
        return static_cast<T>(low);
    }

    // Each case writes at most `count` values; answers how many it wrote.
    // The cases of one value per word also find the smallest and largest
    // value as they write them (one pass over the values instead of two).
    Uint32 singleCopy(const W* words, std::uint64_t n);
    Uint32 maskAndSign(const W* words, std::uint64_t n, unsigned int s, unsigned int shift);
    // The range of the values written so far: low to high.
    void noteRange(T low, T high)
    {
        minimum = low;
        maximum = high;
        rangeKnown = true;
    }
    Uint32 severalPerWord(const W* words, std::uint64_t n, unsigned int a, unsigned int s,
                          unsigned int shift) const;
    Uint32 multiCopy(const W* words, std::uint64_t n, unsigned int a, unsigned int s) const;
    Uint32 bitStream(const W* words, std::uint64_t n, unsigned int a, unsigned int s, unsigned int shift) const;

    T* data;
    T minimum;
    T maximum;
    // minimum and maximum are those of the array as converted.
    bool rangeKnown;
    bool readFailed;
};

namespace diStoredPixelDetail {

inline DcmCondition wordsOf(DcmElement* element, Uint8*& out) { return element->getUint8Array(out); }
inline DcmCondition wordsOf(DcmElement* element, Uint16*& out) { return element->getUint16Array(out); }

inline void caseLine(const char* text)
{
    DiMessageLine(DiMsgInfo, "") << "convert pixelData: case " << text;
}

// data[i] = (words[i] >> shift) & mask for n words, with the smallest and
// largest value written: the conversion of most 16-bit images, in one pass
// that compares the values biased by 0x8000 as diMinMaxOf does.
inline void maskedWordsWithRange(const Uint16* words, Uint16* data, Uint32 n, unsigned int shift, Uint16 mask,
                                 Uint16& low, Uint16& high)
{
    Sint16 biasedLow = std::numeric_limits<Sint16>::max();
    Sint16 biasedHigh = std::numeric_limits<Sint16>::min();
    for (Uint32 i = 0; i < n; ++i) {
        const Uint16 v = static_cast<Uint16>((words[i] >> shift) & mask);
        data[i] = v;
        const Sint16 biased = static_cast<Sint16>(v ^ 0x8000u);
        biasedLow = biased < biasedLow ? biased : biasedLow;
        biasedHigh = biased > biasedHigh ? biased : biasedHigh;
    }
    low = static_cast<Uint16>(static_cast<Uint16>(biasedLow) ^ 0x8000u);
    high = static_cast<Uint16>(static_cast<Uint16>(biasedHigh) ^ 0x8000u);
}

} // namespace diStoredPixelDetail

template <typename W, typename T>
void DiStoredPixelTemplate<W, T>::convert(DcmElement* pixelData, Uint16 bitsAllocated, Uint16 bitsStored,
                                         Uint16 highBit, Uint32 minimumCount)
{
    delete[] data;
    data = nullptr;
    count = 0;
    rangeKnown = false;
    readFailed = false;
    if (pixelData == nullptr)
        return;

    W* words = nullptr;
    const DcmCondition c = diStoredPixelDetail::wordsOf(pixelData, words);
    // The bytes the value really holds (an odd length is padded to even in
    // memory: the pad byte is no pixel data), asked once the value is loaded.
    const Uint32 length = pixelData->getUnpaddedLength();
    if (length == 0)
        return;
    if (c != DC_Normal || words == nullptr) {
        readFailed = true;
        return;
    }
    const std::uint64_t n = length / sizeof(W);
    std::uint64_t wanted = countFor(length, bitsAllocated);
    if (wanted < minimumCount)
        wanted = minimumCount;
    if (wanted > std::numeric_limits<Uint32>::max())
        wanted = std::numeric_limits<Uint32>::max();
    count = static_cast<Uint32>(wanted);
    if (count == 0)
        return;
    data = new (std::nothrow) T[count];
    if (data == nullptr)
        return;

    const unsigned int a = bitsAllocated;
    const unsigned int s = bitsStored;
    const unsigned int h = highBit;
    const unsigned int shift = h + 1 >= s ? h + 1 - s : 0;
    Uint32 written = 0;
    if (a == WordBits) {
        if (s == a) {
            diStoredPixelDetail::caseLine("1a (single copy)");
            written = singleCopy(words, n);
        } else if (shift == 0) {
            diStoredPixelDetail::caseLine("1b (mask & sign)");
            written = maskAndSign(words, n, s, 0);
        } else {
            diStoredPixelDetail::caseLine("1c (shift & mask & sign)");
            written = maskAndSign(words, n, s, shift);
        }
    } else if (a < WordBits && WordBits % a == 0) {
        if (s == a && s == ValueBits && WordBits / a == 2)
            diStoredPixelDetail::caseLine("2a (simple mask)");
        else if (s == a && s == ValueBits)
            diStoredPixelDetail::caseLine("2b (mask)");
        else
            diStoredPixelDetail::caseLine("2c (shift & mask & sign)");
        written = severalPerWord(words, n, a, s, shift);
    } else if (a > WordBits && a % WordBits == 0 && s == a) {
        diStoredPixelDetail::caseLine("3 (multi copy)");
        written = multiCopy(words, n, a, s);
    } else {
        diStoredPixelDetail::caseLine("4 (general)");
        written = bitStream(words, n, a, s, shift);
    }
    for (Uint32 i = written; i < count; ++i)
        data[i] = 0;
    if (rangeKnown && written < count) {
        // The positions the value does not fill hold 0.
        minimum = std::min(minimum, T(0));
        maximum = std::max(maximum, T(0));
    }
}

template <typename W, typename T>
Uint32 DiStoredPixelTemplate<W, T>::singleCopy(const W* words, std::uint64_t n)
{
    const Uint32 limit = n < count ? static_cast<Uint32>(n) : count;
    if (limit == 0)
        return 0;
    if constexpr (std::is_same<W, Uint16>::value && std::is_same<T, Uint16>::value) {
        T low = 0;
        T high = 0;
        diStoredPixelDetail::maskedWordsWithRange(words, data, limit, 0, 0xFFFFu, low, high);
        noteRange(low, high);
        return limit;
    }
    // The same width reinterprets the bits, a wider type takes the word as
    // it is.
    auto valueAt = [words](Uint32 i) -> T {
        if constexpr (sizeof(T) == sizeof(W))
            return valueOf(words[i], WordBits);
        else
            return static_cast<T>(words[i]);
    };
    T low = valueAt(0);
    T high = low;
    for (Uint32 i = 0; i < limit; ++i) {
        const T v = valueAt(i);
        data[i] = v;
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    noteRange(low, high);
    return limit;
}

template <typename W, typename T>
Uint32 DiStoredPixelTemplate<W, T>::maskAndSign(const W* words, std::uint64_t n, unsigned int s,
                                               unsigned int shift)
{
    const Uint32 limit = n < count ? static_cast<Uint32>(n) : count;
    if (limit == 0)
        return 0;
    if constexpr (std::is_same<W, Uint16>::value && std::is_same<T, Uint16>::value) {
        if (shift < 16) {
            T low = 0;
            T high = 0;
            diStoredPixelDetail::maskedWordsWithRange(words, data, limit, shift, static_cast<Uint16>(diLowMask(s)),
                                                      low, high);
            noteRange(low, high);
            return limit;
        }
    }
    T low = valueOf(static_cast<std::uint64_t>(words[0]) >> shift, s);
    T high = low;
    for (Uint32 i = 0; i < limit; ++i) {
        const T v = valueOf(static_cast<std::uint64_t>(words[i]) >> shift, s);
        data[i] = v;
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    noteRange(low, high);
    return limit;
}

template <typename W, typename T>
Uint32 DiStoredPixelTemplate<W, T>::severalPerWord(const W* words, std::uint64_t n, unsigned int a,
                                                  unsigned int s, unsigned int shift) const
{
    const unsigned int perWord = WordBits / a;
    Uint32 out = 0;
    for (std::uint64_t i = 0; i < n && out < count; ++i) {
        std::uint64_t rest = static_cast<std::uint64_t>(words[i]) >> shift;
        for (unsigned int k = 0; k < perWord && out < count; ++k) {
            data[out++] = valueOf(rest, s);
            rest >>= a;
        }
    }
    return out;
}

template <typename W, typename T>
Uint32 DiStoredPixelTemplate<W, T>::multiCopy(const W* words, std::uint64_t n, unsigned int a,
                                             unsigned int s) const
{
    const std::uint64_t perValue = a / WordBits;
    const std::uint64_t groups = n / perValue;
    const Uint32 limit = groups < count ? static_cast<Uint32>(groups) : count;
    for (Uint32 j = 0; j < limit; ++j) {
        std::uint64_t v = 0;
        for (std::uint64_t m = 0; m < perValue && m * WordBits < 64; ++m)
            v |= static_cast<std::uint64_t>(words[j * perValue + m]) << (m * WordBits);
        data[j] = valueOf(v, s);
    }
    return limit;
}

template <typename W, typename T>
Uint32 DiStoredPixelTemplate<W, T>::bitStream(const W* words, std::uint64_t n, unsigned int a, unsigned int s,
                                             unsigned int shift) const
{
    // The first value starts at bit `shift` of the first word, each further
    // one `a` bits after the previous, across word boundaries.
    const std::uint64_t gap = a - s;
    std::uint64_t i = 0;
    std::uint64_t p = shift;
    unsigned int c = 0;
    std::uint64_t v = 0;
    Uint32 out = 0;
    while (i < n && out < count) {
        if (p >= WordBits) {
            i += p / WordBits;
            p %= WordBits;
            continue;
        }
        const std::uint64_t word = static_cast<std::uint64_t>(words[i]) >> p;
        const unsigned int need = s - c;
        if (p + need < WordBits) {
            v |= (word & diLowMask(need)) << c;
            p += need + gap;
            c = s;
        } else {
            const unsigned int take = WordBits - static_cast<unsigned int>(p);
            v |= (word & diLowMask(take)) << c;
            c += take;
            p = c == s ? gap : 0;
            ++i;
        }
        if (c == s) {
            data[out++] = valueOf(v, s);
            v = 0;
            c = 0;
        }
    }
    return out;
}

template <typename W, typename T>
bool DiStoredPixelTemplate<W, T>::determineMinMax()
{
    if (data == nullptr || count == 0)
        return false;
    // Found while converting, or searched now.
    if (!rangeKnown)
        diMinMaxOf(data, count, minimum, maximum);
    return true;
}

#endif
