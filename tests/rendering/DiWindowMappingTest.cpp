// The mapping of a frame through a window of centre and width: the ramp
// and its edges, the presentation LUT and the display LUT behind it, a
// width of 1, windows far outside the values, and the additional LUT.

#include <gtest/gtest.h>

#include <limits>

#include "DiRenderTestSupport.h"

namespace {

struct ValueCase { std::int64_t value; std::int64_t output; };

void expectWindow(RenderImage& image, RenderOptions o, double centre, double width,
                  const std::vector<ValueCase>& cases, const char* what)
{
    o.windowCenter = centre;
    o.windowWidth = width;
    const std::vector<std::int64_t> inputs = image.values();
    const Rendered r = render(image, o);
    for (const ValueCase& c : cases)
        EXPECT_EQ(c.output, outputFor(inputs, r, c.value)) << what << ": value " << c.value;
}

TEST(DiWindowMappingTest, RampBetweenItsEdges)
{
    // Signed values -100 .. 299.
    RenderImage image(rangeImage(-100, 400, 20, 20, 16, 16, true));
    ASSERT_TRUE(image.ok());
    RenderOptions o;
    expectWindow(image, o, 128, 256, {{-100, 0}, {0, 0}, {1, 1}, {200, 200}, {255, 255}, {256, 255}, {299, 255}},
                 "128/256");
    expectWindow(image, o, 40, 80, {{0, 0}, {1, 3}, {40, 129}, {78, 251}, {79, 255}, {200, 255}}, "40/80");
    o.inverted = true;
    expectWindow(image, o, 40, 80, {{0, 255}, {1, 251}, {40, 125}, {78, 3}, {79, 0}, {200, 0}}, "40/80 inverted");

    // Through a presentation LUT whose entry k is k, onto 0 .. 4095.
    std::vector<Uint16> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back(static_cast<Uint16>(i));
    ElementLut plut({256, 0, 8}, entries);
    RenderOptions p;
    p.bits = 12;
    p.presentationLut = plut.get();
    expectWindow(image, p, 40, 80, {{0, 0}, {1, 48}, {40, 2071}, {78, 4030}, {79, 4095}, {250, 4095}}, "with LUT");
    p.inverted = true;
    expectWindow(image, p, 40, 80, {{0, 4095}, {1, 4046}, {40, 2023}, {79, 0}}, "with LUT inverted");
    // A presentation LUT that is not valid is no presentation LUT, and
    // says nothing.
    plut.get()->valid = 0;
    p.inverted = false;
    p.windowCenter = 40;
    p.windowWidth = 80;
    MessageLevel level(DiMsgInfo);
    CerrCapture capture;
    const Rendered invalid = render(image, p);
    p.presentationLut = nullptr;
    EXPECT_EQ(render(image, p).values, invalid.values);
    EXPECT_EQ(std::string::npos, capture.text().find("presentation"));
}

TEST(DiWindowMappingTest, WidthOfOne)
{
    RenderImage image(rangeImage(-100, 400, 20, 20, 16, 16, true));
    RenderOptions o;
    // Both edges at 99.5.
    expectWindow(image, o, 100, 1, {{-100, 0}, {99, 0}, {100, 255}, {299, 255}}, "plain");
    o.inverted = true;
    expectWindow(image, o, 100, 1, {{99, 255}, {100, 0}}, "inverted");

    std::vector<Uint16> entries(256, 100);
    entries.front() = 7;
    entries.back() = 200;
    ElementLut plut({256, 0, 8}, entries);
    RenderOptions p;
    p.presentationLut = plut.get();
    expectWindow(image, p, 100, 1, {{99, 7}, {100, 200}}, "presentation LUT");

    TestDisplays displays(255);
    const std::vector<Uint16> d = TestDisplays::lutEntries(displays.gsdf(), 16);
    ASSERT_EQ(65536u, d.size());
    RenderOptions q;
    q.displayFunction = displays.gsdf();
    expectWindow(image, q, 100, 1, {{99, d.front() & 0xFF}, {100, d.back() & 0xFF}}, "display LUT");
    q.inverted = true;
    expectWindow(image, q, 100, 1, {{99, d.back() & 0xFF}, {100, d.front() & 0xFF}}, "display LUT inverted");
}

TEST(DiWindowMappingTest, EdgesAndWindowsOutsideTheValues)
{
    // The lower edge is low, the upper edge still on the ramp: centre 10.5,
    // width 11 gives edges 5 and 15.
    RenderImage image(rangeImage(-100, 400, 20, 20, 16, 16, true));
    RenderOptions o;
    expectWindow(image, o, 10.5, 11, {{5, 0}, {6, 25}, {15, 255}, {16, 255}}, "edges");
    // 8-bit values: a window wholly above gives low, wholly below high.
    RenderImage bytes(rangeImage(0, 256, 16, 16, 8, 8));
    const std::vector<std::int64_t> inputs = bytes.values();
    o.windowCenter = 500;
    o.windowWidth = 100;
    for (std::int64_t v : render(bytes, o).values)
        ASSERT_EQ(0, v);
    o.windowCenter = -300;
    for (std::int64_t v : render(bytes, o).values)
        ASSERT_EQ(255, v);
}

TEST(DiWindowMappingTest, ThroughTheDisplayLut)
{
    TestDisplays displays(255);
    RenderImage image(rangeImage(0, 4096, 64, 64));
    const std::vector<std::int64_t> inputs = image.values();
    // Without a presentation LUT the display LUT has the depth of the values'
    // type (16 bits here), spread over the ramp.
    const std::vector<Uint16> d16 = TestDisplays::lutEntries(displays.gsdf(), 16);
    ASSERT_EQ(65536u, d16.size());
    for (bool inverted : {false, true}) {
        RenderOptions o;
        o.displayFunction = displays.gsdf();
        o.inverted = inverted;
        o.windowCenter = 2000;
        o.windowWidth = 1001;
        const Rendered r = render(image, o);
        for (size_t k = 0; k < inputs.size(); ++k) {
            const double lower = 1999.5 - 500;
            double dx = inputs[k] - lower;
            dx = dx < 0 ? 0 : (dx > 1000 ? 1000 : dx);
            const double step = 65535.0 / 1000;
            const std::int64_t index = static_cast<std::int64_t>(inverted ? 65535 - step * dx : step * dx);
            ASSERT_EQ(d16[index] & 0xFF, r.values[k]) << inverted << " " << inputs[k];
        }
    }
    // 32-bit values have no display LUT of their depth: the warning and the
    // plain window.  With a presentation LUT the display LUT of its bits
    // applies.
    ImageSpec wide = rangeImage(0, 16, 4, 4, 32, 32);
    wide.values = {0, 1, 2, 3, 100000, 200000, 300000, 4000000000ll, 8, 9, 10, 11, 12, 13, 14, 15};
    RenderImage image32(wide);
    RenderOptions o;
    o.windowCenter = 150000;
    o.windowWidth = 300000;
    const Rendered plain = render(image32, o);
    {
        MessageLevel level(DiMsgWarnings);
        CerrCapture capture;
        o.displayFunction = displays.gsdf();
        EXPECT_EQ(plain.values, render(image32, o).values);
        EXPECT_EQ("WARNING: can't create display LUT ... ignoring display transformation !\n", capture.text());
    }
    std::vector<Uint16> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back(static_cast<Uint16>(i));
    ElementLut plut({256, 0, 8}, entries);
    o.presentationLut = plut.get();
    const std::vector<Uint16> d8 = TestDisplays::lutEntries(displays.gsdf(), 8);
    const std::vector<std::int64_t> inputs32 = image32.values();
    const Rendered r = render(image32, o);
    for (size_t k = 0; k < inputs32.size(); ++k) {
        const double x = static_cast<double>(inputs32[k]);
        const double lower = 149999.5 - 149999.5;
        const std::int64_t i = x <= lower ? 0 : (x > 299999 ? 255 : static_cast<std::int64_t>((x - lower) * (255.0 / 299999)));
        ASSERT_EQ(d8[i], r.values[k]) << inputs32[k];
    }
}

TEST(DiWindowMappingTest, AdditionalLutGivesTheSameOutput)
{
    std::vector<std::vector<std::int64_t>> results;
    for (Uint16 columns : {768, 769}) {
        RenderImage image(rangeImage(0, 256, 1, columns, 8, 8));
        RenderOptions o;
        o.bits = 16;
        o.windowCenter = 100.25;
        o.windowWidth = 77.5;
        MessageLevel level(DiMsgInfo);
        CerrCapture capture;
        results.push_back(render(image, o).values);
        EXPECT_EQ(columns == 769, capture.text().find("INFO: using optimized routine with additional LUT\n") !=
                                      std::string::npos);
    }
    results[1].resize(768);
    EXPECT_EQ(results[0], results[1]);
}

// Without a modality transformation the range is 0 .. 0: every value other
// than 0 is windowed one by one, never looked up in the table of one entry.
TEST(DiWindowMappingTest, ImageWithoutModalityTransformationStaysInsideItsTables)
{
    RenderImage image(rangeImage(0, 4096, 64, 64), false);
    ASSERT_EQ(nullptr, image.modality());
    RenderOptions o;
    o.bits = 12;
    o.windowCenter = 2048;
    o.windowWidth = 4096;
    const std::vector<std::int64_t> inputs = image.values();
    const Rendered r = render(image, o);
    for (size_t k = 0; k < inputs.size(); ++k)
        ASSERT_EQ(inputs[k], r.values[k]);
}

// A window from a file may be anything: huge, or not a number.  The output
// stays inside the output range and nothing is undefined.
TEST(DiWindowMappingTest, UnusableWindowValues)
{
    RenderImage image(rangeImage(-100, 400, 20, 20, 16, 16, true));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double centre, width; };
    const Case cases[] = {{nan, 100}, {100, nan}, {1e308, 1e308}, {-1e308, 2}, {0, inf}, {inf, 10}};
    for (const Case& c : cases) {
        RenderOptions o;
        o.windowCenter = c.centre;
        o.windowWidth = c.width;
        const Rendered r = render(image, o);
        ASSERT_EQ(400u, r.values.size());
        for (std::int64_t v : r.values)
            ASSERT_LE(v, 255) << c.centre << "/" << c.width;
    }
    // A ramp a millionth wide at a hundred million and more: its slope and
    // offset cancel inexactly, and a value on it came out one or two
    // ramps beyond the top (4096, 8192), wrapped round at 8 bits.
    struct Far { std::int64_t value; double centre, width; };
    const Far fars[] = {{123456789, 123456789.5, 1.0000000189985419},
                        {2000000000, 2000000000.4999998, 1.0000006315329144},
                        {2147483647, 2147483647.5, 1.0000003377319426}};
    for (const Far& c : fars) {
        RenderImage far(rangeImage(c.value - 2, 3, 1, 3, 32, 32, true));
        ASSERT_TRUE(far.ok());
        for (int bits : {8, 12}) {
            RenderOptions o;
            o.bits = bits;
            o.windowCenter = c.centre;
            o.windowWidth = c.width;
            const std::vector<std::int64_t> inputs = far.values();
            const Rendered r = render(far, o);
            const std::int64_t top = (std::int64_t(1) << bits) - 1;
            EXPECT_EQ(0, outputFor(inputs, r, c.value - 2)) << c.value;
            const std::int64_t onRamp = outputFor(inputs, r, c.value);
            EXPECT_LE(onRamp, top) << c.value << " at " << bits << " bits";
            EXPECT_GE(onRamp, top / 2) << c.value << " at " << bits << " bits";
        }
    }
}

} // namespace
