#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/DiPixelArithmetic.h"

namespace {

// Each value through the table must give what the direct mapping gives,
// whichever of the table's shortcuts (values all inside it, a table that
// maps every value onto itself) the values allow.
template <typename TIn, typename TOut, typename Map>
std::vector<TOut> throughTable(const std::vector<TIn>& in, std::int64_t first, std::uint64_t size, Map map)
{
    std::vector<TOut> table(size);
    std::vector<TOut> out(in.size(), TOut(77));
    diMapThroughTable(in.data(), out.data(), static_cast<Uint32>(in.size()), table.data(), first, size, map);
    return out;
}

template <typename TIn, typename TOut, typename Map>
std::vector<TOut> direct(const std::vector<TIn>& in, Map map)
{
    std::vector<TOut> out;
    for (TIn v : in)
        out.push_back(map(static_cast<std::int64_t>(v)));
    return out;
}

TEST(DiMapThroughTable, EveryShortcutGivesTheDirectMapping)
{
    auto same = [](std::int64_t v) { return static_cast<Uint16>(v); };
    auto halve = [](std::int64_t v) { return static_cast<Uint16>(v / 2 + 1); };
    const std::vector<Uint16> inside = {0, 4095, 17, 2048, 1, 4094};
    const std::vector<Uint16> outside = {0, 4096, 17, 65535, 4095};
    struct Case
    {
        const char* what;
        const std::vector<Uint16>& in;
        bool identity;
    } cases[] = {
        {"inside, identity", inside, true},
        {"inside, a real table", inside, false},
        {"some outside, identity", outside, true},
        {"some outside, a real table", outside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.identity)
            EXPECT_EQ((throughTable<Uint16, Uint16>(c.in, 0, 4096, same)), (direct<Uint16, Uint16>(c.in, same)));
        else
            EXPECT_EQ((throughTable<Uint16, Uint16>(c.in, 0, 4096, halve)), (direct<Uint16, Uint16>(c.in, halve)));
    }
}

TEST(DiMapThroughTable, ASignedRangeAndAWiderOutputAreMappedByValue)
{
    // A table starting below zero: the index is the value less the first
    // entry, never the value's bit pattern.
    auto same = [](std::int64_t v) { return static_cast<Sint32>(v); };
    auto shift = [](std::int64_t v) { return static_cast<Sint32>(v * 3 - 5); };
    const std::vector<Sint16> values = {-1024, 3071, 0, -1, 100};
    EXPECT_EQ((throughTable<Sint16, Sint32>(values, -1024, 4096, same)), (direct<Sint16, Sint32>(values, same)));
    EXPECT_EQ((throughTable<Sint16, Sint32>(values, -1024, 4096, shift)), (direct<Sint16, Sint32>(values, shift)));
    // -1025 lies below the table: taken by the direct mapping.
    const std::vector<Sint16> below = {-1025, 0};
    EXPECT_EQ((throughTable<Sint16, Sint32>(below, -1024, 4096, shift)), (direct<Sint16, Sint32>(below, shift)));
}

TEST(DiMapThroughTable, AnIdentityOfTheSameWidthCanRewriteInPlace)
{
    // Unsigned values read as signed ones of the same width: the identity
    // over 0 .. 4095 leaves the array as it is.
    std::vector<Uint16> values = {0, 4095, 12, 3000};
    const std::vector<Uint16> before = values;
    std::vector<Sint16> table(4096);
    diMapThroughTable(values.data(), reinterpret_cast<Sint16*>(values.data()), 4, table.data(), 0, 4096,
                      [](std::int64_t v) { return static_cast<Sint16>(v); });
    EXPECT_EQ(values, before);
    // A table that is the identity only in part is no identity.
    diMapThroughTable(values.data(), reinterpret_cast<Sint16*>(values.data()), 4, table.data(), 0, 4096,
                      [](std::int64_t v) { return static_cast<Sint16>(v == 12 ? 13 : v); });
    EXPECT_EQ(values, (std::vector<Uint16>{0, 4095, 13, 3000}));
}

TEST(DiMapThroughTable, NoValuesOrNoTableLeaveNothingToRead)
{
    std::vector<Uint8> table(1);
    Uint8 out = 9;
    diMapThroughTable(static_cast<const Uint8*>(nullptr), &out, 0, table.data(), 0, 1,
                      [](std::int64_t) { return Uint8(1); });
    EXPECT_EQ(out, 9);
    const Uint8 value = 200;
    diMapThroughTable(&value, &out, 1, static_cast<Uint8*>(nullptr), 0, 0,
                      [](std::int64_t v) { return static_cast<Uint8>(v + 1); });
    EXPECT_EQ(out, 201);
}

} // namespace

namespace {

TEST(DiMinMaxOf, UnsignedWordsAcrossTheSignBit)
{
    // The 16-bit unsigned form compares biased values: the range must be
    // that of the unsigned values, never of their signed reading.
    struct Case
    {
        std::vector<Uint16> values;
        Uint16 minimum;
        Uint16 maximum;
    } cases[] = {
        {{0x8000, 0x7FFF, 0xFFFF, 0x0000}, 0x0000, 0xFFFF},
        {{0x8001, 0x8000, 0xFFFE}, 0x8000, 0xFFFE},
        {{0x7FFF, 0x0001}, 0x0001, 0x7FFF},
        {{0x1234}, 0x1234, 0x1234},
    };
    for (const Case& c : cases) {
        Uint16 low = 0;
        Uint16 high = 0;
        diMinMaxOf(c.values.data(), static_cast<Uint32>(c.values.size()), low, high);
        EXPECT_EQ(c.minimum, low) << c.values.size();
        EXPECT_EQ(c.maximum, high) << c.values.size();
    }
}

} // namespace
