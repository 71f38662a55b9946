/*
 * Mirrors small frame sets with the flipper and compares them with results written out by hand,
 * once from a source into a separate destination and once within a single buffer. Two helpers turn
 * a direction into the matching flipper call, so one table of cases drives both forms. The second
 * test uses the constructor that takes an inter-representation and flips its values during
 * construction, so they are read back as soon as the object exists. It ends with input that this
 * constructor must leave unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DiGeometryTestSupport.h"
#include "imaging/DiFlipperTemplate.h"

namespace {

// Columns reverses the order of the columns, so values stay in their row: 1 2 3 / 4 5 6 becomes 3
// 2 1 / 6 5 4. Rows reverses the order of the rows and gives 4 5 6 / 1 2 3.
enum Direction { Columns, Rows, Both };

// The copying and the in-place form of one direction on a frame set.
std::vector<Uint8> flipCopy(Direction direction, const std::vector<Uint8>& values, Uint16 c, Uint16 r, Uint32 f)
{
    DiFlipperTemplate<Uint8> flipper(1, c, r, f);
    std::vector<Uint8> dest(values.size(), 0);
    // The flipper takes one pointer per plane, so these arrays must be as long as the plane count
    // given to the constructor, here 1.
    const Uint8* const src[1] = {values.data()};
    Uint8* const out[1] = {dest.data()};
    if (direction == Columns)
        flipper.mirrorColumns(src, out);
    else if (direction == Rows)
        flipper.mirrorRows(src, out);
    else
        flipper.mirrorBoth(src, out);
    return dest;
}

// The values are passed by value, so the flip overwrites a private copy and the case's source can
// be used again.
std::vector<Uint8> flipInPlace(Direction direction, std::vector<Uint8> values, Uint16 c, Uint16 r, Uint32 f)
{
    DiFlipperTemplate<Uint8> flipper(1, c, r, f);
    Uint8* const data[1] = {values.data()};
    if (direction == Columns)
        flipper.mirrorColumns(data);
    else if (direction == Rows)
        flipper.mirrorRows(data);
    else
        flipper.mirrorBoth(data);
    return values;
}

TEST(DiFlipperTemplateTest, MirrorsInBothForms)
{
    // Frames of a b c / d e f as 1 2 3 / 4 5 6.
    struct Case
    {
        const char* what;
        Direction direction;
        Uint16 columns, rows;
        Uint32 frames;
        std::vector<Uint8> source, expected;
    };
    // With two 2 x 2 frames and both directions, 1 to 4 become 4 3 2 1 and stay in front;
    // reversing the whole buffer would put 8 first.
    const Case cases[] = {
        {"columns", Columns, 3, 2, 1, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"rows", Rows, 3, 2, 1, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
        {"both", Both, 3, 2, 1, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
        {"one column", Columns, 1, 3, 1, {1, 2, 3}, {1, 2, 3}},
        {"one row", Rows, 3, 1, 1, {1, 2, 3}, {1, 2, 3}},
        {"odd middle row stays", Rows, 2, 3, 1, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}},
        {"two frames, both ways: no value moves between frames", Both, 2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8},
         {4, 3, 2, 1, 8, 7, 6, 5}},
        {"two frames, rows", Rows, 2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 4, 1, 2, 7, 8, 5, 6}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, flipCopy(c.direction, c.source, c.columns, c.rows, c.frames)) << c.what;
        EXPECT_EQ(c.expected, flipInPlace(c.direction, c.source, c.columns, c.rows, c.frames)) << c.what;
        // Twice the same way gives the first values back.
        const std::vector<Uint8> once = flipCopy(c.direction, c.source, c.columns, c.rows, c.frames);
        EXPECT_EQ(c.source, flipCopy(c.direction, once, c.columns, c.rows, c.frames)) << c.what;
        // This starts from the result of the copying form, so the two forms must also undo each
        // other.
        EXPECT_EQ(c.source, flipInPlace(c.direction, once, c.columns, c.rows, c.frames)) << c.what;
    }
}

TEST(DiFlipperTemplateTest, InPlaceConstructorOnAnInterRepresentation)
{
    const std::vector<Sint16> values = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        const char* what;
        int horizontal, vertical;
        std::vector<Sint16> expected;
    };
    const Case cases[] = {
        {"both", 1, 1, {6, 5, 4, 3, 2, 1}},
        {"horizontal", 1, 0, {3, 2, 1, 6, 5, 4}},
        {"vertical", 0, 1, {4, 5, 6, 1, 2, 3}},
        {"neither", 0, 0, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        PixelValues<Sint16> pixel(values);
        DiFlipperTemplate<Sint16> flipper(&pixel, 3, 2, 1, c.horizontal, c.vertical);
        EXPECT_EQ(1, flipper.getPlanes()) << c.what;
        EXPECT_EQ(c.expected, pixel.values()) << c.what;
    }

    // Nothing without an inter-representation, with no values, with values
    // of another type, or with fewer values than the frames need.
    DiFlipperTemplate<Sint16> none(nullptr, 3, 2, 1, 1, 1);
    EXPECT_EQ(0, none.getPlanes());
    PixelValues<Sint16> empty(std::vector<Sint16>{});
    DiFlipperTemplate<Sint16> onEmpty(&empty, 3, 2, 1, 1, 1);
    EXPECT_EQ(nullptr, empty.getData());
    PixelValues<Uint16> otherType({1, 2, 3, 4, 5, 6});
    DiFlipperTemplate<Sint16> wrongType(&otherType, 3, 2, 1, 1, 1);
    EXPECT_EQ(std::vector<Uint16>({1, 2, 3, 4, 5, 6}), otherType.values());

    MessageLevel errors(DiMsgErrors);
    CerrCapture err;
    PixelValues<Sint16> short_(values);
    // Two frames of 3 x 2 need 12 values and only 6 are there. Not even the complete first frame
    // may be flipped.
    DiFlipperTemplate<Sint16> beyond(&short_, 3, 2, 2, 1, 1);
    EXPECT_EQ(values, short_.values());
    EXPECT_EQ("ERROR: inter-representation holds 6 values where the image's frames need 12 !\n",
              err.text());
}

} // namespace
