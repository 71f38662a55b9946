/*
 * Checks how a scaling request is matched to a method, what the methods give on small images
 * worked out by hand, and which requests are refused. A ScaleCall describes a request; runScaler
 * carries it out on one plane and returns the destination, with the fill value, a success flag and
 * the value the destination holds beforehand as further arguments. Tests that need several planes,
 * a single method or the scaler's state afterwards build a DiScalerTemplate directly. Later tests
 * add wide rows, extreme positions and random requests to the hand-worked ones.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "DiGeometryTestSupport.h"
#include "imaging/DiScalerTemplate.h"

namespace {

// Sizes as columns x rows.
TEST(DiScalerTemplateTest, ChoiceFollowsSizesAreaAndSwitch)
{
    struct Case
    {
        const char* what;
        // The ten numbers are image columns and rows, the area's left and top, its width and
        // height, destination columns and rows, frames, and the interpolation switch.
        ScaleCall call;
        bool wide; // a 32-bit instance
        DiScalerMethod method;
    };
    // Where area and destination have the same size, values are only copied, with fill where the
    // area leaves the image. An area wholly outside gives fill at any destination size, but one
    // partly outside is refused once the sizes differ. After that the switch decides. Without
    // interpolation, whole factors enlarge or shrink (2 to 4 and 2 to 6 are factors 2 and 3), and
    // anything else, such as 5 to 3, goes by steps.
    const Case cases[] = {
        {"whole image, same size", {4, 4, 0, 0, 4, 4, 4, 4, 1, 0}, false, DiScaleCopy},
        {"same size, interpolation asked", {4, 4, 0, 0, 4, 4, 4, 4, 1, 2}, false, DiScaleCopy},
        {"centre of 4 x 4", {4, 4, 1, 1, 2, 2, 2, 2, 1, 0}, false, DiScaleCropInside},
        {"sticking out top left", {2, 2, -1, -1, 3, 3, 3, 3, 1, 0}, false, DiScaleCropWithFill},
        {"left at columns", {4, 4, 4, 0, 2, 2, 2, 2, 1, 0}, false, DiScaleFill},
        {"left + width at 0", {4, 4, -2, 0, 2, 2, 5, 5, 1, 0}, false, DiScaleFill},
        {"top at rows", {4, 4, 0, 4, 2, 2, 8, 8, 1, 1}, false, DiScaleFill},
        {"top + height at 0", {4, 4, 0, -3, 3, 3, 3, 3, 1, 0}, false, DiScaleFill},
        {"2 x 2 to 4 x 6", {2, 2, 0, 0, 2, 2, 4, 6, 1, 0}, false, DiScaleEnlarge},
        {"4 x 4 to 2 x 2", {4, 4, 0, 0, 4, 4, 2, 2, 1, 0}, false, DiScaleShrink},
        {"5 x 1 to 3 x 1", {5, 1, 0, 0, 5, 1, 3, 1, 1, 0}, false, DiScaleStep},
        {"2 x 1 to 5 x 1", {2, 1, 0, 0, 2, 1, 5, 1, 1, 0}, false, DiScaleStep},
        {"smooth, 16 bits", {4, 4, 0, 0, 4, 4, 2, 2, 1, 1}, false, DiScaleSmooth},
        {"smooth with a smaller area", {4, 4, 1, 1, 2, 2, 3, 3, 1, 1}, false, DiScaleSmooth},
        {"smooth asked on 32 bits", {4, 4, 0, 0, 4, 4, 2, 2, 1, 1}, true, DiScaleShrink},
        {"expand", {4, 4, 0, 0, 4, 4, 8, 6, 1, 2}, false, DiScaleExpand},
        {"reduce", {4, 4, 0, 0, 4, 4, 2, 3, 1, 2}, false, DiScaleReduce},
        {"interpolate 2, one size down, one up", {4, 2, 0, 0, 4, 2, 2, 4, 1, 2}, false, DiScaleStep},
        {"interpolate 5 acts as 0", {4, 4, 0, 0, 4, 4, 2, 2, 1, 5}, false, DiScaleShrink},
        {"reduction beyond 4096:1 cannot be smoothed", {1, 8193, 0, 0, 1, 8193, 1, 1, 1, 1}, false, DiScaleShrink},
        {"destination width 0", {4, 4, 0, 0, 4, 4, 0, 2, 1, 0}, false, DiScaleRefused},
        {"area height 0", {4, 4, 0, 0, 4, 0, 4, 4, 1, 0}, false, DiScaleRefused},
        {"sizes differ, area out left", {4, 4, -1, 0, 2, 2, 4, 4, 1, 0}, false, DiScaleRefused},
        {"sizes differ, area out bottom", {4, 4, 0, 3, 2, 2, 4, 4, 1, 1}, false, DiScaleRefused},
    };
    for (const Case& c : cases) {
        const ScaleCall& k = c.call;
        // chooseMethod decides from the sizes and the switch alone, so no arrays are needed. The
        // 32-bit instance differs in that smoothing is not available and the request falls back to
        // the uninterpolated choice.
        const DiScalerMethod method =
            c.wide ? DiScalerTemplate<Uint32>(1, k.columns, k.rows, k.left, k.top, k.sourceColumns, k.sourceRows,
                                              k.destColumns, k.destRows, k.frames)
                         .chooseMethod(k.interpolate)
                   : DiScalerTemplate<Uint16>(1, k.columns, k.rows, k.left, k.top, k.sourceColumns, k.sourceRows,
                                              k.destColumns, k.destRows, k.frames)
                         .chooseMethod(k.interpolate);
        EXPECT_EQ(c.method, method) << c.what;
    }
}

TEST(DiScalerTemplateTest, WorkedExamples)
{
    // A 4 x 4 image in which the value at row r, column c is 4r + c + 1, so a result shows which
    // positions were read.
    const std::vector<Uint8> four = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case
    {
        const char* what;
        ScaleCall call;
        std::vector<Uint8> source;
        std::vector<Uint8> expected;
    };
    // Steps 2, 1, 2 over five columns read positions 0, 2 and 3, giving 10, 12, 13. Smoothing 10
    // and 21 gives 15.5, rounded to 16. Reducing 0 30 60 to two makes each result cover one and a
    // half values: (0 + 15) / 1.5 = 10 and (15 + 60) / 1.5 = 50. The first block of the 4 x 4
    // reduction is 1, 2, 5, 6 with mean 3.5, rounded to 4. In the clipped two-frame case the
    // second frame starts at 11 and again skips one column.
    const Case cases[] = {
        {"plain copy", {4, 4, 0, 0, 4, 4, 4, 4, 1, 0}, four, four},
        {"the four centre values", {4, 4, 1, 1, 2, 2, 2, 2, 1, 0}, four, {6, 7, 10, 11}},
        {"area at -1, -1 filled", {2, 2, -1, -1, 3, 3, 3, 3, 1, 0}, {1, 2, 3, 4}, {9, 9, 9, 9, 1, 2, 9, 3, 4}},
        {"area past the bottom right", {2, 2, 1, 1, 2, 2, 2, 2, 1, 0}, {1, 2, 3, 4}, {4, 9, 9, 9}},
        {"area wider than the image", {2, 1, -1, 0, 4, 1, 4, 1, 1, 0}, {1, 2}, {9, 1, 2, 9}},
        {"left at columns: all fill", {4, 4, 4, 0, 2, 2, 2, 2, 1, 0}, four, {9, 9, 9, 9}},
        {"left + width at 0: all fill", {4, 4, -2, 0, 2, 2, 3, 1, 1, 0}, four, {9, 9, 9}},
        {"2 x 2 to 4 x 6", {2, 2, 0, 0, 2, 2, 4, 6, 1, 0}, {1, 2, 3, 4},
         {1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4, 3, 3, 4, 4}},
        {"4 x 4 to 2 x 2: top-left of each block", {4, 4, 0, 0, 4, 4, 2, 2, 1, 0}, four, {1, 3, 9, 11}},
        {"5 x 1 to 3 x 1: steps 2, 1, 2", {5, 1, 0, 0, 5, 1, 3, 1, 1, 0}, {10, 11, 12, 13, 14}, {10, 12, 13}},
        {"2 x 1 to 5 x 1: repeats 2, 3", {2, 1, 0, 0, 2, 1, 5, 1, 1, 0}, {1, 2}, {1, 1, 2, 2, 2}},
        {"smooth 0 100 to 4", {2, 1, 0, 0, 2, 1, 4, 1, 1, 1}, {0, 100}, {0, 0, 100, 100}},
        {"smooth means rounded half up", {4, 1, 0, 0, 4, 1, 2, 1, 1, 1}, {10, 21, 30, 40}, {16, 35}},
        {"smooth of full values stays at 255", {2, 2, 0, 0, 2, 2, 1, 1, 1, 1}, {255, 255, 255, 255}, {255}},
        {"expand 0 100 to 3", {2, 1, 0, 0, 2, 1, 3, 1, 1, 2}, {0, 100}, {0, 50, 100}},
        {"expand 0 100 to 4", {2, 1, 0, 0, 2, 1, 4, 1, 1, 2}, {0, 100}, {0, 0, 100, 100}},
        {"reduce 0 30 60 to 2", {3, 1, 0, 0, 3, 1, 2, 1, 1, 2}, {0, 30, 60}, {10, 50}},
        {"reduce 4 x 4 to block means", {4, 4, 0, 0, 4, 4, 2, 2, 1, 2}, four, {4, 6, 12, 14}},
        {"interpolate 5 as 0", {4, 4, 0, 0, 4, 4, 2, 2, 1, 5}, four, {1, 3, 9, 11}},
        {"interpolate 2, 4 x 2 to 2 x 4: step resampling", {4, 2, 0, 0, 4, 2, 2, 4, 1, 2},
         {1, 2, 3, 4, 5, 6, 7, 8}, {1, 3, 1, 3, 5, 7, 5, 7}},
        {"two frames, each from its own clipping origin", {3, 2, 1, 0, 2, 2, 2, 2, 2, 0},
         {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16}, {2, 3, 5, 6, 12, 13, 15, 16}},
        {"two frames, steps restart per frame", {3, 1, 0, 0, 3, 1, 2, 1, 2, 0}, {1, 2, 3, 4, 5, 6}, {1, 2, 4, 5}},
    };
    MessageLevel quiet(0);
    for (const Case& c : cases) {
        // Reset for each case, so a success left from the one before cannot pass for this one's.
        bool ok = false;
        // 9 is the fill. It is also a value of the 4 x 4 image: in the results 1, 3, 9, 11 it is a
        // pixel that was read, not fill.
        EXPECT_EQ(c.expected, runScaler<Uint8>(c.call, c.source, 9, &ok)) << c.what;
        EXPECT_TRUE(ok) << c.what;
    }
}

TEST(DiScalerTemplateTest, SignedAndWideValues)
{
    MessageLevel quiet(0);
    // sum + 0.5 = -2.5, truncated toward zero.
    EXPECT_EQ(std::vector<Sint8>({-2, -2}), runScaler<Sint8>({1, 1, 0, 0, 1, 1, 2, 1, 1, 2}, {-3}, 0));
    // Fixed point: (2048 x -3 + 2048 x -4 + 2048) / 4096 = -3.
    EXPECT_EQ(std::vector<Sint16>({-3}), runScaler<Sint16>({2, 1, 0, 0, 2, 1, 1, 1, 1, 1}, {-3, -4}, 0));
    // Smoothing asked on 32 bits gives the nearest-pixel result.
    const std::vector<Uint32> wide = {4000000000u, 1u, 2u, 3000000000u};
    EXPECT_EQ(runScaler<Uint32>({4, 1, 0, 0, 4, 1, 2, 1, 1, 0}, wide, 0),
              runScaler<Uint32>({4, 1, 0, 0, 4, 1, 2, 1, 1, 1}, wide, 0));
    // Four columns to two keep the first of each pair. 4000000000 does not fit a signed 32-bit
    // integer, so it also shows that the values stay unsigned.
    EXPECT_EQ(std::vector<Uint32>({4000000000u, 2u}), runScaler<Uint32>({4, 1, 0, 0, 4, 1, 2, 1, 1, 1}, wide, 0));
    // Interpolated reduction of 32-bit values keeps their range.
    EXPECT_EQ(std::vector<Uint32>({4294967295u}), runScaler<Uint32>({2, 1, 0, 0, 2, 1, 1, 1, 1, 2}, {4294967295u, 4294967295u}, 0));
}

// Beyond 4096 columns the fixed-point horizontal scale, truncated, hands
// out less weight than a row needs (10000 to 10001 columns: a whole value
// less).  Every destination value is written all the same: run with the
// destination filled with 0 and then with 255, the two results agree, and
// the values past the weights take the row's last value.
TEST(DiScalerTemplateTest, SmoothScalingOfWideRowsWritesEveryValue)
{
    struct Case { Uint16 sourceColumns; std::vector<Uint16> destColumns; };
    const Case cases[] = {
        {4097, {4095, 4098, 4103, 8193}},
        {4800, {2401, 4801, 4805, 4806, 4807, 9599}},
        {6000, {5999, 6001, 6007, 11999}},
        {8191, {8190, 8192, 8199, 16381}},
        {9999, {10000, 10001, 10007}},
        {10000, {9999, 10001, 10002, 10003, 10007, 19999, 65535}},
    };
    // The fixed seed makes every run use the same sequence of random numbers, so a failure can be
    // repeated.
    std::mt19937 random(31);
    for (const Case& c : cases) {
        // Two rows of 1 .. 100, the last value of each row 100.
        std::vector<Uint8> source(static_cast<size_t>(c.sourceColumns) * 2);
        // Stops at 99, so that the 100 set below marks the end of a row and occurs nowhere else in
        // it.
        for (Uint8& v : source)
            v = static_cast<Uint8>(std::uniform_int_distribution<int>(1, 99)(random));
        source[c.sourceColumns - 1] = source[2 * c.sourceColumns - 1] = 100;
        for (Uint16 dx : c.destColumns) {
            SCOPED_TRACE(std::to_string(c.sourceColumns) + " to " + std::to_string(dx) + " columns");
            // Two rows become three, so the vertical direction is smoothed as well as the
            // horizontal one. The area is the whole image, which keeps clipping out of the test.
            const ScaleCall call = {c.sourceColumns, 2, 0, 0, c.sourceColumns, 2, dx, 3, 1, 1};
            bool ok = false;
            const std::vector<Uint8> zeros = runScaler<Uint8>(call, source, 0, &ok, 0);
            ASSERT_TRUE(ok);
            // A position that was never written would keep 0 in one run and 255 in the other, and
            // the two results would differ.
            ASSERT_EQ(zeros, runScaler<Uint8>(call, source, 0, &ok, 255));
            // Weighted means of values from 1 to 100 stay in that range, so anything outside it
            // points to a lost weight or an overflow.
            for (size_t i = 0; i < zeros.size(); ++i)
                ASSERT_TRUE(zeros[i] >= 1 && zeros[i] <= 100) << "position " << i << ": " << int(zeros[i]);
            // Here the last value of each destination row lies within the
            // weight of the row's last source value, or past the weights.
            for (size_t row = 0; row < 3; ++row)
                EXPECT_EQ(100, zeros[row * dx + dx - 1]) << "row " << row;
        }
    }
}

TEST(DiScalerTemplateTest, DistributeStepsSpreadsTheTwoCounts)
{
    // n is the smaller size and m the larger. The same split serves both directions: going from 5
    // columns to 3 the counts are how far to advance in the source, going from 2 to 5 they are how
    // often each value is repeated.
    struct Case
    {
        Uint16 n, m;
        std::vector<Uint16> steps;
    };
    // 7 over 3 is 2 with remainder 1, so one entry gets 3, the middle one. 13 over 5 is 2 with
    // remainder 3, so three entries get 3, spread out and not bunched at one end.
    const Case cases[] = {
        {3, 5, {2, 1, 2}}, {2, 5, {2, 3}}, {3, 7, {2, 3, 2}}, {5, 13, {3, 2, 3, 2, 3}}, {4, 8, {2, 2, 2, 2}},
        {1, 9, {9}},
    };
    for (const Case& c : cases) {
        std::vector<Uint16> steps(c.n, 0);
        DiScalerTemplate<Uint8>::distributeSteps(steps.data(), c.n, c.m);
        EXPECT_EQ(c.steps, steps) << c.n << " over " << c.m;
    }
    // Every split sums to the total and uses two neighbouring counts.
    for (Uint16 n = 1; n <= 40; ++n)
        for (Uint16 m = static_cast<Uint16>(n + 1); m <= 130; ++m) {
            // The table above fixes the order of the counts for a few pairs; here just their sum
            // and size are checked, for every n up to 40 and each larger m up to 130.
            std::vector<Uint16> steps(n, 0);
            DiScalerTemplate<Uint8>::distributeSteps(steps.data(), n, m);
            ASSERT_EQ(m, std::accumulate(steps.begin(), steps.end(), 0)) << n << " over " << m;
            for (Uint16 s : steps)
                ASSERT_TRUE(s == m / n || s == m / n + 1) << n << " over " << m;
        }
}

TEST(DiScalerTemplateTest, FullyOutsideAreaIsReportedOnStandardOutput)
{
    // The area starts at column 4 of a 4-column image, the first position that no longer touches
    // it.
    const ScaleCall outside = {4, 4, 4, 0, 2, 2, 2, 2, 1, 0};
    const std::vector<Uint8> four(16, 1);
    // The casts give both list entries one type, which a braced list in a range-based loop
    // requires.
    for (Sint32 level : {Sint32(DiMsgInfo), Sint32(DiMsgErrors | DiMsgWarnings)}) {
        MessageLevel messages(level);
        CerrCapture err;
        CoutCapture out;
        // The destination is filled at either message level; the level decides only whether the
        // message appears.
        EXPECT_EQ(std::vector<Uint8>(4, 9), runScaler<Uint8>(outside, four, 9));
        EXPECT_EQ(level == DiMsgInfo ? "INFO: clipping area is fully outside the image boundaries !\n" : "",
                  out.text());
        // The message goes to standard output, unlike the others tested here, so the error stream
        // must stay empty.
        EXPECT_EQ("", err.text());
    }
}

TEST(DiScalerTemplateTest, InterpolationMessages)
{
    const std::vector<Uint8> four = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    {
        // Smoothing a clipping area: the whole image is scaled instead.
        MessageLevel errors(DiMsgErrors);
        CerrCapture err;
        // The area's size differs from the destination's and smoothing is asked, so the request is
        // still carried out, but on the whole image. The message is therefore an error without a
        // refusal.
        const std::vector<Uint8> clipped = runScaler<Uint8>({4, 4, 1, 1, 2, 2, 2, 1, 1, 1}, four, 0);
        EXPECT_EQ(std::vector<std::string>({"ERROR: interpolated scaling and clipping at the same time not implemented",
                                            "       ... ignoring clipping region !"}),
                  err.lines());
        EXPECT_EQ(runScaler<Uint8>({4, 4, 0, 0, 4, 4, 2, 1, 1, 1}, four, 0), clipped);
    }
    {
        // With the information level on, both interpolating methods announce themselves: 2 columns
        // to 4 expands, 4 to 2 reduces.
        MessageLevel info(DiMsgInfo);
        CerrCapture err;
        runScaler<Uint8>({2, 1, 0, 0, 2, 1, 4, 1, 1, 2}, {0, 100}, 0);
        runScaler<Uint8>({4, 1, 0, 0, 4, 1, 2, 1, 1, 2}, {0, 100, 0, 100}, 0);
        EXPECT_EQ(std::vector<std::string>({"INFO: expandPixel with interpolated c't algorithm",
                                            "INFO: reducePixel with interpolated c't algorithm ... still a little BUGGY !"}),
                  err.lines());
    }
    {
        // With warnings alone the expanding method is silent, while the message of the reducing
        // one still appears although its text begins with INFO.
        MessageLevel warnings(DiMsgWarnings);
        CerrCapture err;
        runScaler<Uint8>({2, 1, 0, 0, 2, 1, 4, 1, 1, 2}, {0, 100}, 0);
        runScaler<Uint8>({4, 1, 0, 0, 4, 1, 2, 1, 1, 2}, {0, 100, 0, 100}, 0);
        EXPECT_EQ(std::vector<std::string>({"INFO: reducePixel with interpolated c't algorithm ... still a little BUGGY !"}),
                  err.lines());
    }
}

TEST(DiScalerTemplateTest, SmoothingAClippingAreaScalesTheWholeImage)
{
    const std::vector<Uint8> four = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    MessageLevel quiet(0);
    // Built directly and not through runScaler, because the scaler's own area is read back after
    // the call.
    DiScalerTemplate<Uint8> scaler(1, 4, 4, 1, 1, 2, 2, 2, 1, 1);
    std::vector<Uint8> dest(2, 77);
    const Uint8* const src[1] = {four.data()};
    Uint8* const out[1] = {dest.data()};
    // The last two arguments are the interpolation switch and the fill value.
    EXPECT_TRUE(scaler.resampleFrames(src, out, 1, 0));
    // Ignoring the clipping area changes the scaler itself: its source size is now that of the
    // whole image, and stays so for a later call.
    EXPECT_EQ(4, scaler.getSourceColumns());
    EXPECT_EQ(4, scaler.getSourceRows());
    // Column means of the whole 4 x 4 image (7, 8, 9, 10 in fixed point),
    // then the means of their pairs.
    EXPECT_EQ(std::vector<Uint8>({8, 10}), dest);
}

// A size of 0, or an area sticking out while the sizes differ, is refused
// before anything is read or written.
TEST(DiScalerTemplateTest, BrokenPreconditionsAreRefused)
{
    // message is the whole text expected on the error stream, without its line end.
    struct Case
    {
        const char* what;
        ScaleCall call;
        const char* message;
    };
    // The refused areas are spread over the four sides and over different scaling methods, since
    // the check has to hold whichever method would have been chosen.
    const Case cases[] = {
        {"destination width 0", {4, 4, 0, 0, 4, 4, 0, 4, 1, 0}, "ERROR: image size of 0 for scaling, flipping or rotating !"},
        {"destination height 0", {4, 4, 0, 0, 4, 4, 4, 0, 1, 1}, "ERROR: image size of 0 for scaling, flipping or rotating !"},
        {"area width 0", {4, 4, 0, 0, 0, 4, 2, 2, 1, 2}, "ERROR: image size of 0 for scaling, flipping or rotating !"},
        {"area out left, enlarged", {4, 4, -1, 0, 2, 2, 4, 4, 1, 0},
         "ERROR: clipping area exceeds the image boundaries, image not scaled !"},
        {"area out right, reduced", {4, 4, 3, 0, 4, 4, 2, 2, 1, 2},
         "ERROR: clipping area exceeds the image boundaries, image not scaled !"},
        {"area out bottom, smoothed", {4, 4, 0, 1, 4, 4, 2, 2, 1, 1},
         "ERROR: clipping area exceeds the image boundaries, image not scaled !"},
        {"area out top, stepped", {4, 4, 0, -1, 3, 3, 2, 2, 1, 0},
         "ERROR: clipping area exceeds the image boundaries, image not scaled !"},
    };
    const std::vector<Uint8> four(16, 1);
    for (const Case& c : cases) {
        MessageLevel errors(DiMsgErrors);
        CerrCapture err;
        // Starts as true, so the test passes only if the call itself reports failure.
        bool ok = true;
        const std::vector<Uint8> dest = runScaler<Uint8>(c.call, four, 9, &ok);
        EXPECT_FALSE(ok) << c.what;
        // 77 is what runScaler puts into the destination beforehand by default. The comparison
        // takes its length from dest because a destination side may be 0.
        EXPECT_EQ(std::vector<Uint8>(dest.size(), 77), dest) << c.what;
        EXPECT_EQ(std::string(c.message) + "\n", err.text()) << c.what;
    }

    // The methods that the overlay copies call directly check the same, and
    // their factors.
    MessageLevel quiet(0);
    // One destination serves all the calls below and is compared once at the end. It holds 16
    // values, fewer than 8 x 8 would write, so the calls depend on being refused before the first
    // write.
    std::vector<Uint16> dest(16, 77);
    const Uint16 source[16] = {0};
    const Uint16* const src[1] = {source};
    Uint16* const out[1] = {dest.data()};
    // Left 1 plus width 4 reaches past the 4 columns.
    EXPECT_FALSE(DiScalerTemplate<Uint16>(1, 4, 4, 1, 0, 4, 4, 8, 2, 1).enlargeByFactor(src, out));
    // The area lies inside, but 3 x 2 is smaller than 4 x 4 and so no enlargement.
    EXPECT_FALSE(DiScalerTemplate<Uint16>(1, 4, 4, 0, 0, 4, 4, 3, 2, 1).enlargeByFactor(src, out));
    // 4 columns to 3 is no whole factor.
    EXPECT_FALSE(DiScalerTemplate<Uint16>(1, 4, 4, 0, 0, 4, 4, 3, 2, 1).shrinkByFactor(src, out));
    EXPECT_FALSE(DiScalerTemplate<Uint16>(1, 4, 4, 0, 0, 0, 4, 3, 2, 1).stepResample(src, out));
    EXPECT_FALSE(DiScalerTemplate<Uint16>(1, 4, 4, -2, 0, 4, 4, 3, 2, 1).stepResample(src, out));
    // Cropping copies value for value, so it needs a destination of the area's size; 3 x 3 is not
    // 4 x 4.
    EXPECT_FALSE(DiScalerTemplate<Uint16>(1, 4, 4, 0, 0, 4, 4, 3, 3, 1).cropInside(src, out));
    // Top 3 plus height 4 reaches past the 4 rows; the factor 2 itself would be fine.
    EXPECT_FALSE(DiScalerTemplate<Uint16>(1, 4, 4, 0, 3, 4, 4, 8, 8, 1).expandPixel(src, out));
    EXPECT_FALSE(DiScalerTemplate<Uint16>(1, 4, 4, 0, 0, 4, 4, 2, 0, 1).reducePixel(src, out));
    EXPECT_EQ(std::vector<Uint16>(16, 77), dest);
    // A reduction beyond 4096:1 is not smoothed (its weight would be 0 and
    // the weighting would never end).
    std::vector<Uint16> tall(8193, 5);
    const Uint16* const tallSrc[1] = {tall.data()};
    // Called directly, the smoothing method has no other to fall back on and must refuse, leaving
    // the first destination value at 77.
    EXPECT_FALSE(DiScalerTemplate<Uint16>(1, 1, 8193, 0, 0, 1, 8193, 1, 1, 1).smoothResample(tallSrc, out));
    EXPECT_EQ(77, dest[0]);
    bool ok = false;
    // The same request through the usual way succeeds: 8193 to 1 is a whole factor, so the
    // shrinking method takes the column's first value.
    EXPECT_EQ(std::vector<Uint16>({5}), runScaler<Uint16>({1, 8193, 0, 0, 1, 8193, 1, 1, 1, 1}, tall, 0, &ok));
    EXPECT_TRUE(ok);
    // Null arrays: nothing.
    DiScalerTemplate<Uint16> scaler(1, 4, 4, 0, 0, 4, 4, 4, 4, 1);
    // A missing list of planes on either side is refused, even though the sizes would make a plain
    // copy.
    EXPECT_FALSE(scaler.resampleFrames(nullptr, out, 0, 0));
    EXPECT_FALSE(scaler.resampleFrames(src, nullptr, 0, 0));
    EXPECT_FALSE(scaler.fillValues(nullptr, 0));
}

TEST(DiScalerTemplateTest, FarOutsidePositionsDoNotWrap)
{
    // 16-bit position arithmetic would wrap here: the area reaches 65000
    // columns left of a 1000-column image.
    MessageLevel quiet(0);
    const std::vector<Uint8> image(1000, 3);
    // The area ends at -65000 + 65001 = 1, so just its last column meets the image, at column 0.
    // The first 65000 results are fill and the final one is the pixel value 3.
    const ScaleCall call = {1000, 1, -65000, 0, 65001, 1, 65001, 1, 1, 0};
    const std::vector<Uint8> dest = runScaler<Uint8>(call, image, 9);
    ASSERT_EQ(65001u, dest.size());
    EXPECT_EQ(std::vector<Uint8>(65000, 9), std::vector<Uint8>(dest.begin(), dest.end() - 1));
    EXPECT_EQ(3, dest.back());
}

TEST(DiScalerTemplateTest, EveryPlaneIsScaled)
{
    MessageLevel quiet(0);
    const std::vector<Uint8> first = {1, 2, 3, 4};
    const std::vector<Uint8> second = {5, 6, 7, 8};
    std::vector<Uint8> a(8, 0), b(8, 0);
    const Uint8* const src[2] = {first.data(), second.data()};
    Uint8* const dest[2] = {a.data(), b.data()};
    // Columns double and rows stay, an enlargement by 2 and 1. The two planes share no value, so
    // mixing them up would show in the results.
    DiScalerTemplate<Uint8> scaler(2, 2, 2, 0, 0, 2, 2, 4, 2, 1);
    EXPECT_TRUE(scaler.resampleFrames(src, dest, 0, 0));
    EXPECT_EQ(std::vector<Uint8>({1, 1, 2, 2, 3, 3, 4, 4}), a);
    EXPECT_EQ(std::vector<Uint8>({5, 5, 6, 6, 7, 7, 8, 8}), b);
}

TEST(DiScalerTemplateTest, WidthOfTheTypeIsTheDefaultBits)
{
    struct Case
    {
        int given;
        int expected8, expected16, expected32;
    };
    // A given width is kept when it lies between 1 and the type's own width; otherwise the type's
    // width is used. 12 is thus kept for 16 and 32 bits but becomes 8 for 8 bits, and 40 is too
    // much for all three.
    const Case cases[] = {{0, 8, 16, 32}, {-3, 8, 16, 32}, {12, 8, 12, 12}, {40, 8, 16, 32}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected8, DiScalerTemplate<Sint8>(1, 1, 1, 0, 0, 1, 1, 1, 1, 1, c.given).getBits());
        EXPECT_EQ(c.expected16, DiScalerTemplate<Uint16>(1, 1, 1, 0, 0, 1, 1, 1, 1, 1, c.given).getBits());
        EXPECT_EQ(c.expected32, DiScalerTemplate<Sint32>(1, 1, 1, 0, 0, 1, 1, 1, 1, 1, c.given).getBits());
    }
}

} // namespace

namespace {

// Random requests of every kind on arrays of exactly the size each side
// holds: under the sanitizers nothing may read or write outside them, and
// an accepted request writes every destination value.  Source values lie in
// 1 .. 100 and the fill is 101, so a 0 left in the destination was never
// written.
TEST(DiScalerTemplateTest, RandomRequestsStayInsideTheirArrays)
{
    // Interpolating methods would otherwise write messages for many of the requests.
    MessageLevel quiet(0);
    std::mt19937 random(14);
    // Both ends of the range are included. The generator is captured by reference, so each call
    // moves the one sequence on.
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        const Uint16 columns = static_cast<Uint16>(pick(1, 9));
        const Uint16 rows = static_cast<Uint16>(pick(1, 9));
        const Uint16 sx = static_cast<Uint16>(pick(1, 11));
        const Uint16 sy = static_cast<Uint16>(pick(1, 11));
        // About one request in four keeps the area's size; left to chance, equal sizes would be
        // rare and the copying and cropping methods hardly tested.
        const bool keepSize = pick(0, 3) == 0;
        const Uint16 dx = keepSize ? sx : static_cast<Uint16>(pick(1, 25));
        const Uint16 dy = keepSize ? sy : static_cast<Uint16>(pick(1, 25));
        // With areas up to 11 wide and images up to 9, this range gives areas inside, across an
        // edge and wholly outside on either side. -12 plus the greatest width 11 is still left of
        // the image.
        const Sint32 left = pick(-12, 10);
        const Sint32 top = pick(-12, 10);
        const Uint32 frames = static_cast<Uint32>(pick(1, 3));
        // 3 lies beyond the values 0, 1 and 2 that select a way of scaling in the tests above.
        const int interpolate = pick(0, 3);
        std::vector<Uint8> source(static_cast<size_t>(columns) * rows * frames);
        for (Uint8& v : source)
            v = static_cast<Uint8>(pick(1, 100));
        const ScaleCall call = {columns, rows, left, top, sx, sy, dx, dy, frames, interpolate};
        bool ok = false;
        const std::vector<Uint8> dest = runScaler<Uint8>(call, source, 101, &ok, 0);
        // The 16-bit sizes are widened to int in these sums, so negative positions compare as they
        // should.
        const bool inside = left >= 0 && top >= 0 && left + sx <= columns && top + sy <= rows;
        const bool outside = left + sx <= 0 || top + sy <= 0 || left >= columns || top >= rows;
        // This is the whole rule for acceptance: equal sizes, an area inside the image, or one
        // wholly outside it. What remains, an area across an edge with a change of size, must be
        // refused whatever the interpolation switch.
        EXPECT_EQ((dx == sx && dy == sy) || inside || outside, ok)
            << columns << "x" << rows << " area " << sx << "x" << sy << " at " << left << "," << top << " to " << dx
            << "x" << dy << " interpolate " << interpolate;
        if (!ok)
            continue;
        ++accepted;
        // Read pixels are at least 1, and so are their means, and the fill is 101; a 0 can thus
        // only be the value put there beforehand.
        for (Uint8 v : dest)
            ASSERT_NE(0, v) << columns << "x" << rows << " area " << sx << "x" << sy << " at " << left << "," << top
                            << " to " << dx << "x" << dy << " interpolate " << interpolate;
    }
    // Guards the test itself: if nearly every request were refused, the check of the written
    // values would prove little.
    EXPECT_GT(accepted, 1000);
}

} // namespace
