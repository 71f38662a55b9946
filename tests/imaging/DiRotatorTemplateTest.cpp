/*
 * Checks quarter and half turns of pixel frames, written to a second array and done in place, and
 * the constructor that turns a whole inter-representation by an angle in degrees. turnCopy and
 * turnInPlace wrap a rotator for a single plane, so that one table of cases can run through both
 * forms and must give the same result. The constructor is tested separately, including the input
 * it must leave untouched.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DiGeometryTestSupport.h"
#include "imaging/DiRotatorTemplate.h"

namespace {

enum Turn { Clockwise, Half, CounterClockwise };

// dc x dr: the destination size.
std::vector<Uint8> turnCopy(Turn turn, const std::vector<Uint8>& values, Uint16 dc, Uint16 dr, Uint32 f)
{
    // The source size is passed as the destination's with its sides swapped, as a quarter turn
    // needs. A half turn gets the same arguments: it reverses each frame, which depends on the
    // number of values in it and not on its shape.
    DiRotatorTemplate<Uint8> rotator(1, dr, dc, dc, dr, f);
    std::vector<Uint8> dest(values.size(), 0);
    const Uint8* const src[1] = {values.data()};
    Uint8* const out[1] = {dest.data()};
    if (turn == Clockwise)
        rotator.turnClockwise(src, out);
    else if (turn == Half)
        rotator.turnHalf(src, out);
    else
        rotator.turnCounterClockwise(src, out);
    return dest;
}

// values is taken by copy, so the caller's source survives for the next call. The quarter turns
// report success and are checked for it here.
std::vector<Uint8> turnInPlace(Turn turn, std::vector<Uint8> values, Uint16 dc, Uint16 dr, Uint32 f)
{
    DiRotatorTemplate<Uint8> rotator(1, dr, dc, dc, dr, f);
    Uint8* const data[1] = {values.data()};
    if (turn == Clockwise)
        EXPECT_TRUE(rotator.turnClockwise(data));
    else if (turn == Half)
        rotator.turnHalf(data);
    else
        EXPECT_TRUE(rotator.turnCounterClockwise(data));
    return values;
}

TEST(DiRotatorTemplateTest, TurnsInBothForms)
{
    // Source frame a b c / d e f as 1 2 3 / 4 5 6 (3 columns, 2 rows).
    const std::vector<Uint8> abc = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        const char* what;
        Turn turn;
        Uint16 destColumns, destRows;
        Uint32 frames;
        std::vector<Uint8> source, expected;
    };
    // Clockwise, each destination row is a source column read from the bottom up: 4 1, then 5 2,
    // then 6 3. In the two-frame cases the second frame starts at 7 and must turn within itself,
    // giving 10 7, 11 8, 12 9.
    const Case cases[] = {
        {"clockwise", Clockwise, 2, 3, 1, abc, {4, 1, 5, 2, 6, 3}},
        {"counter-clockwise", CounterClockwise, 2, 3, 1, abc, {3, 6, 2, 5, 1, 4}},
        {"half", Half, 3, 2, 1, abc, {6, 5, 4, 3, 2, 1}},
        {"two frames, half: no value moves between frames", Half, 2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8},
         {4, 3, 2, 1, 8, 7, 6, 5}},
        {"two frames, clockwise", Clockwise, 2, 3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {4, 1, 5, 2, 6, 3, 10, 7, 11, 8, 12, 9}},
        {"two frames, counter-clockwise", CounterClockwise, 2, 3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {3, 6, 2, 5, 1, 4, 9, 12, 8, 11, 7, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, turnCopy(c.turn, c.source, c.destColumns, c.destRows, c.frames)) << c.what;
        EXPECT_EQ(c.expected, turnInPlace(c.turn, c.source, c.destColumns, c.destRows, c.frames)) << c.what;
    }
}

TEST(DiRotatorTemplateTest, TurnsUndoEachOther)
{
    // 3 columns x 2 rows; a quarter turn gives 2 x 3 and back.
    const std::vector<Uint8> abc = {1, 2, 3, 4, 5, 6};
    std::vector<Uint8> v = abc;
    // Each quarter turn swaps the sides, so the destination is 2 x 3 on even passes and 3 x 2 on
    // odd ones; after four turns the frame is back where it began.
    for (int i = 0; i < 4; ++i)
        v = turnCopy(Clockwise, v, i % 2 == 0 ? 2 : 3, i % 2 == 0 ? 3 : 2, 1);
    EXPECT_EQ(abc, v);
    v = abc;
    for (int i = 0; i < 4; ++i)
        v = turnInPlace(Clockwise, v, i % 2 == 0 ? 2 : 3, i % 2 == 0 ? 3 : 2, 1);
    EXPECT_EQ(abc, v);
    // The inner turn gives 2 columns x 3 rows, hence the outer destination of 3 x 2.
    EXPECT_EQ(abc, turnCopy(CounterClockwise, turnCopy(Clockwise, abc, 2, 3, 1), 3, 2, 1));
    EXPECT_EQ(abc, turnInPlace(Clockwise, turnInPlace(CounterClockwise, abc, 2, 3, 1), 3, 2, 1));
}

TEST(DiRotatorTemplateTest, InPlaceConstructorOnAnInterRepresentation)
{
    const std::vector<Uint32> values = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        int degrees;
        Uint16 destColumns, destRows;
        std::vector<Uint32> expected;
    };
    // The angle must be exactly 90, 180 or 270 to have an effect. 45 and 0 leave the values alone,
    // and so does -90, which is not taken as 270.
    const Case cases[] = {
        {90, 2, 3, {4, 1, 5, 2, 6, 3}},
        {180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {270, 2, 3, {3, 6, 2, 5, 1, 4}},
        {45, 3, 2, {1, 2, 3, 4, 5, 6}},
        {0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {-90, 2, 3, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        PixelValues<Uint32> pixel(values);
        DiRotatorTemplate<Uint32> rotator(&pixel, 3, 2, c.destColumns, c.destRows, 1, c.degrees);
        EXPECT_EQ(c.expected, pixel.values()) << c.degrees;
    }

    // Input without anything to turn is accepted quietly: no pixel object gives 0 planes, and an
    // empty one keeps its null array.
    DiRotatorTemplate<Uint32> none(nullptr, 3, 2, 2, 3, 1, 90);
    EXPECT_EQ(0, none.getPlanes());
    PixelValues<Uint32> empty(std::vector<Uint32>{});
    DiRotatorTemplate<Uint32> onEmpty(&empty, 3, 2, 2, 3, 1, 90);
    EXPECT_EQ(nullptr, empty.getData());
    // Values of another type than the rotator's are not reinterpreted; the array stays as it was.
    PixelValues<Sint32> otherType({1, 2, 3, 4, 5, 6});
    DiRotatorTemplate<Uint32> wrongType(&otherType, 3, 2, 2, 3, 1, 90);
    EXPECT_EQ(std::vector<Sint32>({1, 2, 3, 4, 5, 6}), otherType.values());

    MessageLevel errors(DiMsgErrors);
    CerrCapture err;
    PixelValues<Uint32> short_(values);
    // Three frames of 3 x 2 need 18 values and there are 6, so nothing is turned, not even the one
    // frame that is complete.
    DiRotatorTemplate<Uint32> beyond(&short_, 3, 2, 2, 3, 3, 270);
    EXPECT_EQ(values, short_.values());
    EXPECT_EQ("ERROR: inter-representation holds 6 values where the image's frames need 18 !\n",
              err.text());
}

} // namespace
