/*
 * Checks the local byte order constant against the machine and the swap functions against tables
 * of input and expected bytes. Each case works on its own copy of the input, because the swaps
 * change the buffer in place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "datamodel/DcmByteOrder.h"

TEST(DcmByteOrder, LocalOrderIsTheMachines)
{
    // The low byte 0x02 lies first in memory on a little-endian machine, the high byte 0x01 on a
    // big-endian one.
    const Uint16 probe = 0x0102;
    const Uint8 first = *reinterpret_cast<const Uint8*>(&probe);
    EXPECT_EQ(first == 0x02 ? BO_LittleEndian : BO_BigEndian, dcmLocalByteOrder);
}

TEST(DcmByteOrder, SwapBytesReversesEachValue)
{
    struct Case {
        DcmByteOrder to, from;
        std::vector<Uint8> in;
        Uint32 width;
        DcmCondition result;
        std::vector<Uint8> out;
    };
    // Equal orders leave the bytes alone, and an unknown order on either side must return
    // DC_IllegalCall with the buffer unchanged.
    const Case cases[] = {
        {BO_BigEndian, BO_LittleEndian, {1, 2, 3, 4, 5, 6}, 2, DC_Normal, {2, 1, 4, 3, 6, 5}},
        {BO_LittleEndian, BO_BigEndian, {1, 2, 3, 4, 5, 6, 7, 8}, 4, DC_Normal, {4, 3, 2, 1, 8, 7, 6, 5}},
        {BO_BigEndian, BO_LittleEndian, {1, 2, 3, 4, 5, 6, 7, 8}, 8, DC_Normal, {8, 7, 6, 5, 4, 3, 2, 1}},
        {BO_BigEndian, BO_LittleEndian, {1, 2}, 2, DC_Normal, {2, 1}},
        {BO_BigEndian, BO_LittleEndian, {1, 2, 3, 4}, 4, DC_Normal, {4, 3, 2, 1}},
        {BO_BigEndian, BO_LittleEndian, {1, 2, 3}, 2, DC_Normal, {2, 1, 3}},   // partial unit kept
        {BO_BigEndian, BO_LittleEndian, {1, 2, 3, 4}, 1, DC_Normal, {1, 2, 3, 4}},
        {BO_BigEndian, BO_BigEndian, {1, 2, 3, 4}, 2, DC_Normal, {1, 2, 3, 4}},
        {BO_Unknown, BO_LittleEndian, {1, 2, 3, 4}, 2, DC_IllegalCall, {1, 2, 3, 4}},
        {BO_BigEndian, BO_Unknown, {1, 2, 3, 4}, 2, DC_IllegalCall, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<Uint8> buffer = c.in;
        EXPECT_EQ(c.result, dcmSwapBytes(c.to, c.from, buffer.data(),
                                         static_cast<Uint32>(buffer.size()), c.width));
        EXPECT_EQ(c.out, buffer) << "width " << c.width;
    }
}

TEST(DcmByteOrder, SwapInUnits)
{
    struct Case { Uint32 width; std::vector<Uint8> out; };
    const std::vector<Uint8> in = {1, 2, 3, 4, 5, 6, 7};
    // Seven bytes leave a remainder for widths 2, 3 and 4, which must keep its order. Width 8
    // exceeds the buffer, so nothing moves, and widths 0 and 1 have nothing to reverse.
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7}},
        {1, {1, 2, 3, 4, 5, 6, 7}},
        {2, {2, 1, 4, 3, 6, 5, 7}},
        {3, {3, 2, 1, 6, 5, 4, 7}},
        {4, {4, 3, 2, 1, 5, 6, 7}},
        {8, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        std::vector<Uint8> buffer = in;
        dcmSwapBytesInUnits(buffer.data(), static_cast<Uint32>(buffer.size()), c.width);
        EXPECT_EQ(c.out, buffer) << "width " << c.width;
    }
    EXPECT_EQ(0x3412, dcmSwap16(0x1234));
}
