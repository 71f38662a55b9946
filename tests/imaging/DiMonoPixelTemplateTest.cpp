/*
 * These tests drive the pixel classes with small arrays whose minimum, maximum, window and
 * histogram results can be worked out by hand. The range comes first: determineMinMax() stores the
 * extremes, and the tests that expect a window from minMaxWindow() or getHistogramWindow() call it
 * beforehand. Output variables start at -1 where a test must tell an untouched output from a
 * written one. The last test covers the frame copy, which takes a part of another pixel object and
 * shares its modality transformation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DiTestSupport.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelTemplate.h"

namespace {

TEST(DiMonoPixelTemplateTest, MinMaxWindowsOverBothPairs)
{
    struct Case
    {
        std::vector<Uint16> values;
        int index;
        bool result;
        double center, width;
    };
    // Width is maximum minus minimum and center is their midpoint: 10 and 20 give 15 and 10, while
    // the second pair, 11 and 19, gives 15 and 8. A width of zero or less makes the result false,
    // but center and width are still written.
    const Case cases[] = {
        {{10, 11, 19, 20}, 0, true, 15, 10},
        {{10, 11, 19, 20}, 1, true, 15, 8},
        // No second pair: the first side's values are the others' extremes.
        {{10, 20}, 1, false, 15, -10},
        {{7, 7, 7}, 0, false, 7, 0},
    };
    for (const Case& c : cases) {
        PixelValues<Uint16> pixels(c.values);
        pixels.determineMinMax();
        double center = -1, width = -1;
        EXPECT_EQ(c.result, pixels.minMaxWindow(c.index, center, width));
        EXPECT_DOUBLE_EQ(c.center, center);
        EXPECT_DOUBLE_EQ(c.width, width);
    }
    PixelValues<Uint16> pixels({10, 20});
    pixels.determineMinMax();
    double center = -1, width = -1;
    // An index other than 0 or 1 fails before the outputs are touched, so both keep their -1.
    EXPECT_FALSE(pixels.minMaxWindow(2, center, width));
    EXPECT_FALSE(pixels.minMaxWindow(-1, center, width));
    EXPECT_DOUBLE_EQ(-1, center);
    EXPECT_DOUBLE_EQ(-1, width);
}

TEST(DiMonoPixelTemplateTest, DetermineMinMaxSearchesOnlyWhenGivenNothing)
{
    PixelValues<Sint16> pixels({-3, 7, 2});
    // Equal limits of 0 and 0 mean that no range was given, so the values are searched and -3 and
    // 7 are found.
    pixels.determineMinMax(0, 0, 1);
    double lowest = 0, highest = 0;
    EXPECT_TRUE(pixels.minMaxValues(lowest, highest));
    EXPECT_DOUBLE_EQ(-3, lowest);
    EXPECT_DOUBLE_EQ(7, highest);
    // A given range is taken over without looking at the values: 5 and 9 are stored although
    // neither occurs among them.
    pixels.determineMinMax(5, 9, 1);
    EXPECT_EQ(5, pixels.getMinValue(0));
    EXPECT_EQ(9, pixels.getMaxValue(0));
    // With 3 as the last argument the second pair is determined too. It leaves out the given
    // extremes, so of -3, 7 and 2 only 2 remains, as both minimum and maximum.
    pixels.determineMinMax(-3, 7, 3);
    EXPECT_EQ(2, pixels.getMinValue(1));
    EXPECT_EQ(2, pixels.getMaxValue(1));

    DiMonoPixelTemplate<Uint8> empty(10u);
    empty.determineMinMax(0, 0, 3);
    EXPECT_EQ(0, empty.getMaxValue(0));
    double center = 0, width = 0;
    EXPECT_FALSE(empty.getHistogramWindow(0.1, center, width));
}

TEST(DiMonoPixelTemplateTest, HistogramWindowCutsTheFractionAtBothEnds)
{
    std::vector<Uint16> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(10);
    values.push_back(11);
    values.push_back(12);
    for (int i = 0; i < 5; ++i)
        values.push_back(13);
    struct Case
    {
        double fraction;
        bool result;
        double center, width;
    };
    // Of 12 values, 0.25 cuts 3 at either end. The five 10s use that up below, so the window
    // starts at 11; the five 13s do so above, so it ends at 13, exclusive: center 12, width 2. At
    // 0.5 the six values cut from either end make both edges meet at 12, and the outputs stay
    // unwritten. A negative fraction cuts nothing.
    const Case cases[] = {
        {0.25, true, 12, 2},
        // The whole range, its width the number of values.
        {0.0, true, 12, 4},
        {0.5, false, -1, -1},
        {-3.0, true, 12, 4},
    };
    for (const Case& c : cases) {
        PixelValues<Uint16> pixels(values);
        pixels.determineMinMax();
        double center = -1, width = -1;
        EXPECT_EQ(c.result, pixels.getHistogramWindow(c.fraction, center, width)) << c.fraction;
        EXPECT_DOUBLE_EQ(c.center, center) << c.fraction;
        EXPECT_DOUBLE_EQ(c.width, width) << c.fraction;
    }
    // A single distinct value gives no window, even with nothing cut off.
    PixelValues<Uint16> flat({4, 4});
    flat.determineMinMax();
    double center = -1, width = -1;
    EXPECT_FALSE(flat.getHistogramWindow(0, center, width));
    EXPECT_DOUBLE_EQ(-1, width);
}

TEST(DiMonoPixelTemplateTest, HistogramEdgesOfThePixelTypes)
{
    // The window reaches one above the largest value the type holds.
    PixelValues<Uint8> bytes({0, 255});
    bytes.determineMinMax();
    double center = 0, width = 0;
    EXPECT_TRUE(bytes.getHistogramWindow(0, center, width));
    EXPECT_DOUBLE_EQ(128, center);
    EXPECT_DOUBLE_EQ(256, width);

    PixelValues<Sint8> signedBytes({-128, 127, 0});
    signedBytes.determineMinMax();
    EXPECT_TRUE(signedBytes.getHistogramWindow(0, center, width));
    EXPECT_DOUBLE_EQ(256, width);

    // 2^32 bins are not built: the request fails instead of allocating.
    PixelValues<Uint32> wide({0, 4294967295u});
    wide.determineMinMax();
    center = -1;
    EXPECT_FALSE(wide.getHistogramWindow(0, center, width));
    EXPECT_DOUBLE_EQ(-1, center);
    PixelValues<Sint32> wideSigned({-2147483647 - 1, 2147483647});
    wideSigned.determineMinMax();
    EXPECT_FALSE(wideSigned.getHistogramWindow(0.1, center, width));
    // A range within the limit works for 32-bit values.
    PixelValues<Sint32> narrow({-100000, 100000, 0, 5});
    narrow.determineMinMax();
    EXPECT_TRUE(narrow.getHistogramWindow(0, center, width));
    EXPECT_DOUBLE_EQ(200001, width);
}

TEST(DiMonoPixelTemplateTest, ValuesOutsideAGivenRangeAreReportedAndLeftOut)
{
    PixelValues<Uint8> pixels({3, 5, 6, 9});
    // The range is given and not searched, so 3 lies below it and has no place in the histogram.
    pixels.determineMinMax(5, 9, 1);
    MessageLevel level(DiMsgWarnings);
    CerrCapture capture;
    double center = 0, width = 0;
    EXPECT_TRUE(pixels.getHistogramWindow(0, center, width));
    EXPECT_EQ("WARNING: invalid value (3) in int DiMonoPixelTemplate<T>::getHistogramWindow() ! \n", capture.text());
    // The window runs from 5 up to 10, one above the given maximum, as if the 3 were not there.
    EXPECT_DOUBLE_EQ(5, width);
}

TEST(DiMonoPixelTemplateTest, FrameCopySharesTheModalityAndStaysInsideTheSource)
{
    DiModalityTransformation* m = new DiModalityTransformation(nullptr, nullptr);
    PixelValues<Sint16> source({1, 2, 3, 4, 5, 6}, m);
    DiMonoFrameCopyTemplate<Sint16> copy(&source, 2, 3);
    EXPECT_EQ(m, copy.getModality());
    // The source and the copy hold one reference each; the test itself adds none and does not
    // delete the object.
    EXPECT_EQ(2, m->getReferenceCount());
    ASSERT_NE(nullptr, copy.getData());
    EXPECT_EQ(3u, copy.getCount());
    EXPECT_EQ(std::vector<Sint16>({3, 4, 5}), std::vector<Sint16>(copy.getData(), copy.getData() + 3));
    // The copy holds 3, 4 and 5, yet its maximum reads 0, because determineMinMax() has not run on
    // it.
    EXPECT_EQ(0, copy.getMaxValue(0));
    EXPECT_EQ(DiRepSint16, copy.representationCode());
    EXPECT_EQ(DiRepSint16, static_cast<const DiRepresentationBase&>(copy).representationCode());
    EXPECT_EQ(1, copy.planeCount());

    // Frames asked beyond the source: the values past its end are 0.
    DiMonoFrameCopyTemplate<Sint16> beyond(&source, 4, 6);
    EXPECT_EQ(std::vector<Sint16>({5, 6, 0, 0, 0, 0}), std::vector<Sint16>(beyond.getData(), beyond.getData() + 6));
    DiMonoFrameCopyTemplate<Sint16> outside(&source, 60, 2);
    EXPECT_EQ(std::vector<Sint16>({0, 0}), std::vector<Sint16>(outside.getData(), outside.getData() + 2));

    // The array can be taken over through its address.
    void** address = copy.dataArrayAddress();
    // The address is that of the copy's own pointer. Clearing it hands the array to the test,
    // which must then delete it as Sint16[]; if it stayed set, the copy would still refer to the
    // deleted array.
    Sint16* taken = static_cast<Sint16*>(*address);
    *address = nullptr;
    EXPECT_EQ(nullptr, copy.dataArray());
    delete[] taken;
}

} // namespace
