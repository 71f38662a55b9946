#ifndef IMAGING_DIPIXELARITHMETIC_H
#define IMAGING_DIPIXELARITHMETIC_H

#include <cstdint>
#include <limits>

#include "foundation/FndTypes.h"

// The arithmetic rules that every pixel routine shares.  Values from a file
// are untrusted, so nothing here can overflow or convert out of range.

// A double as the integer type T: clamped to T's range first, then truncated
// toward zero (-0.5 gives 0, -1.5 gives -1).  Not a number gives 0.
template <typename T>
inline T diClampToType(double value)
{
    if (value != value)
        return 0;
    const double lowest = static_cast<double>(std::numeric_limits<T>::min());
    const double highest = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= lowest)
        return std::numeric_limits<T>::min();
    if (value >= highest)
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// The low bits of an integer value as the integer type T (two's complement
// for signed types), the way a narrowing store keeps them.
template <typename T>
inline T diLowBitsAs(std::int64_t value)
{
    const unsigned int bits = 8 * sizeof(T);
    const std::uint64_t low = static_cast<std::uint64_t>(value) & (bits >= 64 ? ~0ull : ((1ull << bits) - 1));
    if (std::numeric_limits<T>::is_signed && bits < 64 && ((low >> (bits - 1)) & 1) != 0)
        return static_cast<T>(static_cast<std::int64_t>(low) - static_cast<std::int64_t>(1ull << bits));
    return static_cast<T>(low);
}

// The number of integers from minimum to maximum of a value range (maximum -
// minimum + 1), 0 for an empty or unusable range; never above 2^32.
inline std::uint64_t diRangeSize(double minimum, double maximum)
{
    const double size = maximum - minimum + 1.0;
    if (!(size >= 1.0))
        return 0;
    if (size >= 4294967296.0)
        return 4294967296ull;
    return static_cast<std::uint64_t>(size);
}

// Number of significant bits of value (0 for 0).
inline int diSignificantBits(std::uint64_t value)
{
    int bits = 0;
    while (value != 0) {
        value >>= 1;
        ++bits;
    }
    return bits;
}

// The lowest bits set (all 64 for 64 or more).
inline std::uint64_t diLowMask(unsigned int bits)
{
    return bits >= 64 ? ~0ull : ((1ull << bits) - 1);
}

// The smallest and the largest of count (> 0) values.  No branch depends
// on a value, so that the compiler can scan several values at once: this
// pass runs over every pixel of every image opened.
template <typename T>
inline void diMinMaxOf(const T* values, Uint32 count, T& minimum, T& maximum)
{
    T low = values[0];
    T high = values[0];
    for (Uint32 i = 1; i < count; ++i) {
        const T v = values[i];
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    minimum = low;
    maximum = high;
}

// The same for unsigned 16-bit values, the most frequent ones.  Their
// minimum and maximum have no SSE2 instruction, so the loop above is not
// vectorised for them; biased by 0x8000 they compare as signed values,
// which have one.
inline void diMinMaxOf(const Uint16* values, Uint32 count, Uint16& minimum, Uint16& maximum)
{
    Sint16 low = std::numeric_limits<Sint16>::max();
    Sint16 high = std::numeric_limits<Sint16>::min();
    for (Uint32 i = 0; i < count; ++i) {
        const Sint16 biased = static_cast<Sint16>(values[i] ^ 0x8000u);
        low = biased < low ? biased : low;
        high = biased > high ? biased : high;
    }
    minimum = static_cast<Uint16>(static_cast<Uint16>(low) ^ 0x8000u);
    maximum = static_cast<Uint16>(static_cast<Uint16>(high) ^ 0x8000u);
}

// Whether a routine that maps every pixel through a function of its value
// builds a table over the whole value range first: when there are more than
// three pixels per possible value.
inline bool diTableIsWorthIt(Uint32 pixelCount, std::uint64_t rangeSize)
{
    return rangeSize > 0 && static_cast<std::uint64_t>(pixelCount) > 3 * rangeSize;
}

// What a routine writes (as INFO) when it maps through such a table.
inline constexpr const char* DiAdditionalLutText = "using optimized routine with additional LUT";

// Whether every one of the count values lies inside the table of size
// entries from first, as a quick sufficient test: the OR of the values'
// offsets from first is at least their largest offset, and one pass of
// ORs is vectorised where a minimum and maximum are not.  false also when
// it cannot tell cheaply (wide values, an offset table start), which only
// costs the caller its shortcut.
template <typename TIn>
bool diAllInsideTable(const TIn* in, Uint32 count, std::int64_t first, std::uint64_t size)
{
    if (sizeof(TIn) > 2 || first < std::numeric_limits<std::int32_t>::min() ||
        first > std::numeric_limits<std::int32_t>::max() || size == 0)
        return false;
    const std::int32_t start = static_cast<std::int32_t>(first);
    std::uint32_t offsets = 0;
    for (Uint32 k = 0; k < count; ++k)
        offsets |= static_cast<std::uint32_t>(static_cast<std::int32_t>(in[k]) - start);
    return offsets < size;
}

// out[k] = map(in[k]) for count values, through table: its size entries
// become map(first), map(first + 1), ..., and each value inside the table
// takes its entry; a value outside it is mapped directly, so the table is
// never read past and gives what the direct mapping gives.  in and out may
// be the same array (a rewrite in place), never partly overlapping ones.
// When the table maps every value onto itself (a 12-bit image shown at 12
// bits) and all values lie inside it, they are simply copied.
template <typename TIn, typename TOut, typename Map>
void diMapThroughTable(const TIn* in, TOut* out, Uint32 count, TOut* table, std::int64_t first, std::uint64_t size,
                       Map map)
{
    bool identity = true;
    for (std::uint64_t i = 0; i < size; ++i) {
        const std::int64_t value = first + static_cast<std::int64_t>(i);
        table[i] = map(value);
        identity = identity && static_cast<std::int64_t>(table[i]) == value;
    }
    if (identity && diAllInsideTable(in, count, first, size)) {
        // Each value is its own entry, so TOut holds it unchanged.
        if (static_cast<const void*>(in) != static_cast<const void*>(out))
            for (Uint32 k = 0; k < count; ++k)
                out[k] = static_cast<TOut>(in[k]);
        return;
    }
    for (Uint32 k = 0; k < count; ++k) {
        const std::int64_t value = static_cast<std::int64_t>(in[k]);
        const std::uint64_t index = static_cast<std::uint64_t>(value - first);
        out[k] = index < size ? table[index] : map(value);
    }
}

#endif
