#ifndef RENDERING_DIRENDERSUPPORT_H
#define RENDERING_DIRENDERSUPPORT_H

#include <cstdint>
#include <limits>

#include "foundation/FndTypes.h"
#include "imaging/DiLutBase.h"
#include "imaging/DiPixelArithmetic.h"

class DiDisplayFunctionBase;
class DiDisplayLutBase;

// The texts that more than one mapping routine writes.
inline constexpr const char* DiPresentationLutText = "using presentation LUT transformation";
inline constexpr const char* DiDisplayLutText = "using display transformation";
inline constexpr const char* DiNoDisplayLutText = "can't create display LUT ... ignoring display transformation !";

// A real truncated toward zero to a 64-bit integer.  The rendering formulas
// work on values from files (window centers, rescale factors, densities),
// so a real beyond 64 bits saturates and not-a-number gives 0 instead of
// being undefined.
inline std::int64_t diTruncate(double value)
{
    if (value != value)
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// A truncated real stored into the output type: its low bits.
template <typename T3>
inline T3 diOutputValue(double value)
{
    return diLowBitsAs<T3>(diTruncate(value));
}

// The same kept between the ends a and b of the output range (either may
// be the larger).  The linear mappings stay inside it in exact arithmetic;
// over a range far wider than 2^53 (a rescale to 10^35) span + 1 rounds to
// span, the product can reach one past the end, and the low bits would
// wrap it round to the other end.
template <typename T3>
inline T3 diOutputValueWithin(double value, std::int64_t a, std::int64_t b)
{
    const std::int64_t smaller = a < b ? a : b;
    const std::int64_t larger = a < b ? b : a;
    const std::int64_t v = diTruncate(value);
    return diLowBitsAs<T3>(v < smaller ? smaller : (v > larger ? larger : v));
}

// The entries of a lookup table, read only inside the table: an index
// below 0 takes the first entry and one beyond the end the last.  The
// mappings keep their indices inside every table for the values a sound
// image holds; the bound is what keeps an unsound one (values outside the
// modality range, a table shorter than its depth) from reading past it.
class DiBoundedTable
{
public:
    DiBoundedTable() : entries(nullptr), last(0) {}
    // A usable table (see diUsableLut), or an empty one.
    explicit DiBoundedTable(const DiLutBase* lut);

    bool empty() const { return entries == nullptr; }
    Uint32 size() const { return entries == nullptr ? 0 : last + 1; }
    Uint16 operator[](std::int64_t index) const
    {
        if (index <= 0)
            return entries[0];
        return static_cast<std::uint64_t>(index) >= last ? entries[last] : entries[index];
    }

private:
    const Uint16* entries;
    Uint32 last;
};

// Whether the table may be used: present, valid, with entries.
bool diUsableLut(const DiLutBase* lut);

// The display LUT of depth bits of the display function, for a mapping:
// none without a display function or with one that is not valid (no
// message); otherwise the function's table when it is usable ("INFO:
// using display transformation"), else none with "WARNING: can't create
// display LUT ... ignoring display transformation !".
DiBoundedTable diChooseDisplayLut(DiDisplayFunctionBase* displayFunction, int bits);

// 2 to the power bits as a real (4294967295 for 32 or more, as the
// mappings' formulas take it).
inline double diPowerOfTwo(unsigned int bits)
{
    return bits >= 32 ? 4294967295.0 : static_cast<double>(std::uint64_t(1) << bits);
}

// Calls body(stage) once, stage being how an entry of a table of bits bits
// per entry (a VOI or presentation LUT entry, 0 .. 2^bits - 1) becomes an
// output value: the display LUT's entry for it, counted from the top for a
// reversed range (low above high), or trunc(low + entry x (high - low + 1)
// / 2^bits) without a display LUT.  The form is chosen here, once for the
// frame, so that the pixel loop that body runs decides nothing.
//
// A reversed range without a display LUT is the exact negative of the
// normal one: low - trunc(entry x (low - high + 1) / 2^bits), so that an
// inverted rendering (low 2^n - 1, high 0) gives 2^n - 1 minus what the
// normal rendering gives and reaches both ends.  Formed as high - low + 1,
// the span would be one short (-254 for 255 .. 0: the values would run
// 255 .. 1), and 0 for two levels (every output low).
template <typename T3, typename Body>
void diWithEntryStage(const DiBoundedTable& display, unsigned int bits, T3 low, T3 high, Body body)
{
    const bool reversed = low > high;
    if (!display.empty()) {
        // Counted from the top, 2^bits - 1 - entry, cut to 16 bits; an entry
        // (16 bits) counted from 0 is its own index.
        const std::int64_t base = reversed ? static_cast<std::int64_t>(diPowerOfTwo(bits)) - 1 : 0;
        const std::int64_t direction = reversed ? -1 : 1;
        body([display, base, direction](Uint16 entry) {
            return static_cast<T3>(display[(base + direction * entry) & 0xFFFF]);
        });
        return;
    }
    if (reversed) {
        // trunc(-y) is -trunc(y): low plus the truncated negative product is
        // the negative, with as many operations per entry as the normal form.
        const double negativeScale =
            -((static_cast<double>(low) - static_cast<double>(high)) + 1) / diPowerOfTwo(bits);
        const std::int64_t lowInteger = low;
        body([negativeScale, lowInteger](Uint16 entry) {
            return diLowBitsAs<T3>(diTruncate(static_cast<double>(entry) * negativeScale) + lowInteger);
        });
        return;
    }
    const double scale = ((static_cast<double>(high) - static_cast<double>(low)) + 1) / diPowerOfTwo(bits);
    const double lowReal = low;
    body([scale, lowReal](Uint16 entry) { return diOutputValue<T3>(static_cast<double>(entry) * scale + lowReal); });
}

#endif
