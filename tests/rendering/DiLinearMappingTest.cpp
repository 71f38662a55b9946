// The linear mapping of the modality range onto the output range, for
// images without VOI LUT or window: directly, through a presentation LUT,
// through a display LUT, value by value and through the additional LUT.

#include <gtest/gtest.h>

#include <cmath>

#include "DiRenderTestSupport.h"
#include "tests/imaging/DiMonoTestSupport.h"

namespace {

struct ValueCase { std::int64_t value; std::int64_t output; };

void expectOutputs(RenderImage& image, const RenderOptions& o, const std::vector<ValueCase>& cases,
                   const std::string& what)
{
    const std::vector<std::int64_t> inputs = image.values();
    const Rendered r = render(image, o);
    for (const ValueCase& c : cases)
        EXPECT_EQ(c.output, outputFor(inputs, r, c.value)) << what << ": value " << c.value;
}

TEST(DiLinearMappingTest, ModalityRangeOntoTheOutputRange)
{
    RenderImage twelve(rangeImage(0, 4096, 64, 64));
    ImageSpec ct = rangeImage(0, 4096, 64, 64);
    ct.slope = "1";
    ct.intercept = "-1024";
    RenderImage shifted(ct);
    ASSERT_TRUE(twelve.ok());
    ASSERT_TRUE(shifted.ok());

    RenderOptions o;
    expectOutputs(twelve, o, {{0, 0}, {15, 0}, {16, 1}, {4095, 255}}, "0..255");
    // Reversed: 255 minus the normal output, reaching 0.
    o.inverted = true;
    expectOutputs(twelve, o, {{0, 255}, {1, 255}, {15, 255}, {16, 254}, {17, 254}, {4079, 1}, {4080, 0}, {4095, 0}},
                  "255..0");

    RenderOptions full;
    full.bits = 12;
    const std::vector<std::int64_t> inputs = shifted.values();
    const Rendered r = render(shifted, full);
    for (size_t k = 0; k < inputs.size(); ++k)
        ASSERT_EQ(inputs[k] + 1024, r.values[k]) << inputs[k];

    RenderOptions oneBit;
    oneBit.bits = 1;
    expectOutputs(twelve, oneBit, {{0, 0}, {2047, 0}, {2048, 1}, {4095, 1}}, "1 bit");
}

// low 1 and high 0 would make the output span 0 and every value 1: an
// inverted 1-bit rendering is the mirror image of the normal one instead.
TEST(DiLinearMappingTest, InvertedOneBitOutputShowsTheImage)
{
    RenderImage twelve(rangeImage(0, 4096, 64, 64));
    RenderOptions o;
    o.bits = 1;
    o.inverted = true;
    expectOutputs(twelve, o, {{0, 1}, {2047, 1}, {2048, 0}, {4095, 0}}, "linear");
    ElementLut plut({256, 0, 8}, [] {
        std::vector<Uint16> e;
        for (int i = 0; i < 256; ++i)
            e.push_back(static_cast<Uint16>(i));
        return e;
    }());
    o.presentationLut = plut.get();
    expectOutputs(twelve, o, {{0, 1}, {2047, 1}, {2048, 0}, {4095, 0}}, "presentation LUT");
}

// A reversed range is the exact negative of the normal one at every depth:
// top minus the normal output, value for value, through the linear mapping,
// a presentation LUT, a VOI LUT and both; value by value (64 x 64, every
// 12-bit value once) and through the additional LUT (128 x 128).  The
// normal outputs are what the formulas give: trunc(e x 2^bits / 2^b) of
// the entry e of b bits (the value itself for the linear mapping).
TEST(DiLinearMappingTest, AnInvertedRenderingIsTheNegativeAtEveryDepth)
{
    ImageSpec ramp = rangeImage(0, 4096, 64, 64);
    ramp.voiDescriptors = {{4096, 0, 12}};
    ramp.voiLuts = {[] {
        std::vector<Uint16> e;
        for (int i = 0; i < 4096; ++i)
            e.push_back(static_cast<Uint16>(i));
        return e;
    }()};
    ImageSpec twice = ramp;
    twice.rows = twice.columns = 128;
    twice.values = rangeImage(0, 4096, 128, 128).values;
    std::vector<Uint16> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back(static_cast<Uint16>((i * 37 + 11) % 256));
    ElementLut plut({256, 0, 8}, entries);
    for (const ImageSpec* spec : {&ramp, &twice}) {
        RenderImage image(*spec);
        ASSERT_TRUE(image.ok());
        const std::vector<std::int64_t> inputs = image.values();
        for (int route = 0; route < 4; ++route) {
            const bool voi = route >= 2;
            const bool presentation = route % 2 == 1;
            for (int bits : {1, 8, 12, 16}) {
                SCOPED_TRACE(std::to_string(spec->columns) + " columns, " + (voi ? "VOI LUT" : "linear") +
                             (presentation ? " and presentation LUT, " : ", ") + std::to_string(bits) + " bits");
                RenderOptions o;
                o.bits = bits;
                o.voiLut = voi ? image.voiLut(0) : nullptr;
                o.presentationLut = presentation ? plut.get() : nullptr;
                ASSERT_TRUE(!voi || o.voiLut != nullptr);
                const Rendered normal = render(image, o);
                o.inverted = true;
                const Rendered inverted = render(image, o);
                ASSERT_EQ(inputs.size(), normal.values.size());
                ASSERT_EQ(inputs.size(), inverted.values.size());
                const std::int64_t top = (std::int64_t(1) << bits) - 1;
                for (size_t k = 0; k < inputs.size(); ++k) {
                    const std::int64_t e = presentation ? entries[inputs[k] / 16] : inputs[k];
                    const std::int64_t expected = (e << bits) >> (presentation ? 8 : 12);
                    ASSERT_EQ(expected, normal.values[k]) << "value " << inputs[k];
                    ASSERT_EQ(top - normal.values[k], inverted.values[k]) << "value " << inputs[k];
                }
            }
        }
    }
}

// What a MONOCHROME1 image (smallest value white) and a MONOCHROME2 image
// with the INVERSE shape are printed with: the negative of MONOCHROME2,
// from the top level down to 0 (at 1 to 12 bits the 12-bit range covers
// every level).
TEST(DiLinearMappingTest, MonochromeOneAndTheInverseShapeReachBothEnds)
{
    registerMonoRenderer();
    MonoSpec spec;
    spec.rows = spec.columns = 64;
    for (int v = 0; v < 4096; ++v)
        spec.words.push_back(static_cast<Uint16>(v));
    struct Case { bool monochrome1; DiPresentationShape shape; bool negative; };
    const Case cases[] = {
        {false, DiShapeIdentity, false}, {true, DiShapeIdentity, true},
        {false, DiShapeInverse, true}, {true, DiShapeInverse, false},
    };
    for (const Case& c : cases) {
        MonoImage image(spec, c.monochrome1);
        ASSERT_EQ(DiStatusOk, image->getStatus());
        image->setPresentationShape(c.shape);
        for (int bits : {1, 8, 12, 16}) {
            SCOPED_TRACE(std::string(c.monochrome1 ? "MONOCHROME1" : "MONOCHROME2") +
                         (c.shape == DiShapeInverse ? " INVERSE, " : " IDENTITY, ") + std::to_string(bits) + " bits");
            const std::int64_t top = (std::int64_t(1) << bits) - 1;
            const std::vector<Uint32> out =
                renderedValues(image->renderFrame(0, bits, 0), 4096, bits <= 8 ? 1 : 2);
            ASSERT_EQ(4096u, out.size());
            for (std::int64_t v = 0; v < 4096; ++v) {
                const std::int64_t normal = (v << bits) >> 12;
                ASSERT_EQ(c.negative ? top - normal : normal, out[v]) << "value " << v;
            }
        }
    }
}

TEST(DiLinearMappingTest, ThroughThePresentationLut)
{
    RenderImage twelve(rangeImage(0, 4096, 64, 64));
    std::vector<Uint16> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back(static_cast<Uint16>((i * 37 + 11) % 256));
    ElementLut plut({256, 0, 8}, entries);
    ASSERT_TRUE(plut.get()->isValid());
    const std::vector<std::int64_t> inputs = twelve.values();
    for (int bits : {8, 12}) {
        RenderOptions o;
        o.bits = bits;
        o.presentationLut = plut.get();
        const Rendered r = render(twelve, o);
        for (size_t k = 0; k < inputs.size(); ++k) {
            const std::int64_t e = entries[inputs[k] / 16];
            ASSERT_EQ(bits == 8 ? e : 16 * e, r.values[k]) << bits << " bits, value " << inputs[k];
        }
    }
}

TEST(DiLinearMappingTest, ThroughTheDisplayLut)
{
    TestDisplays displays(255);
    ASSERT_TRUE(displays.gsdf()->isValid());
    ImageSpec ct = rangeImage(0, 4096, 64, 64);
    ct.slope = "1";
    ct.intercept = "-1024";
    // 64 x 64 is mapped value by value, 128 x 128 through the table.
    ImageSpec ctTable = ct;
    ctTable.rows = ctTable.columns = 128;
    ctTable.values = rangeImage(0, 4096, 128, 128).values;
    for (const ImageSpec* spec : {&ct, &ctTable}) {
        RenderImage image(*spec);
        ASSERT_EQ(12, image.modality()->bits);
        const std::vector<Uint16> d = TestDisplays::lutEntries(displays.gsdf(), 12);
        ASSERT_EQ(4096u, d.size());
        const std::vector<std::int64_t> inputs = image.values();
        for (bool inverted : {false, true}) {
            RenderOptions o;
            o.displayFunction = displays.gsdf();
            o.inverted = inverted;
            MessageLevel level(DiMsgInfo);
            CerrCapture capture;
            const Rendered r = render(image, o);
            EXPECT_NE(std::string::npos, capture.text().find("INFO: using display transformation\n"));
            for (size_t k = 0; k < inputs.size(); ++k) {
                // Reversed, -1024 takes entry 4095 and 3071 entry 0.
                const std::int64_t entry = inverted ? 3071 - inputs[k] : inputs[k] + 1024;
                ASSERT_EQ(d[entry], r.values[k]) << inverted << " value " << inputs[k];
            }
        }
    }
    // With a presentation LUT of 8 bits the display LUT is of 8 bits, and
    // counted from the top for a reversed range.
    RenderImage twelve(rangeImage(0, 4096, 64, 64));
    std::vector<Uint16> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back(static_cast<Uint16>(255 - i));
    ElementLut plut({256, 0, 8}, entries);
    const std::vector<Uint16> d8 = TestDisplays::lutEntries(displays.gsdf(), 8);
    ASSERT_EQ(256u, d8.size());
    const std::vector<std::int64_t> inputs = twelve.values();
    for (bool inverted : {false, true}) {
        RenderOptions o;
        o.displayFunction = displays.gsdf();
        o.presentationLut = plut.get();
        o.inverted = inverted;
        const Rendered r = render(twelve, o);
        for (size_t k = 0; k < inputs.size(); ++k) {
            const int e = entries[inputs[k] / 16];
            ASSERT_EQ(d8[inverted ? 255 - e : e], r.values[k]) << inverted << " value " << inputs[k];
        }
    }
}

TEST(DiLinearMappingTest, DisplayFunctionsThatGiveNoLut)
{
    TestDisplays displays(255);
    RenderImage twelve(rangeImage(0, 4096, 64, 64));
    const Rendered plain = render(twelve, RenderOptions());
    struct Case { DiDisplayFunctionBase* function; bool warned; };
    // Without LUTs: the warning; not valid: silence.  Either way the
    // plain mapping.
    const Case cases[] = {{displays.withoutLuts(), true}, {displays.invalid(), false}};
    for (const Case& c : cases) {
        MessageLevel level(DiMsgWarnings | DiMsgInfo);
        CerrCapture capture;
        RenderOptions o;
        o.displayFunction = c.function;
        const Rendered r = render(twelve, o);
        EXPECT_EQ(c.warned, capture.text().find("WARNING: can't create display LUT ... ignoring display "
                                                "transformation !\n") != std::string::npos);
        EXPECT_EQ(std::string::npos, capture.text().find("INFO: using display transformation"));
        EXPECT_EQ(plain.values, r.values);
    }
    // A depth that has no display LUT: the 32-bit modality range.
    ImageSpec wide = rangeImage(0, 16, 4, 4, 32, 32);
    wide.values = {0, 1, 70000, 4000000000ll, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    RenderImage image(wide);
    MessageLevel level(DiMsgWarnings);
    CerrCapture capture;
    RenderOptions o;
    o.displayFunction = displays.gsdf();
    render(image, o);
    EXPECT_EQ("WARNING: can't create display LUT ... ignoring display transformation !\n", capture.text());
}

TEST(DiLinearMappingTest, AdditionalLutFromMoreThanThreeValuesPerModalityValue)
{
    // 8-bit values: 256 modality values, so 768 pixels are mapped one by one
    // and 769 through the table.
    ImageSpec below = rangeImage(0, 256, 24, 32, 8, 8);
    ImageSpec above = rangeImage(0, 256, 1, 769, 8, 8);
    ElementLut plut({256, 0, 8}, std::vector<Uint16>(256, 7));
    for (const DiDicomLut* lut : {static_cast<const DiDicomLut*>(nullptr), static_cast<const DiDicomLut*>(plut.get())}) {
        RenderImage few(below);
        RenderImage many(above);
        RenderOptions o;
        o.bits = 12;
        o.inverted = true;
        o.presentationLut = lut;
        MessageLevel level(DiMsgInfo);
        std::string fewText, manyText;
        Rendered a, b;
        {
            CerrCapture capture;
            a = render(few, o);
            fewText = capture.text();
        }
        {
            CerrCapture capture;
            b = render(many, o);
            manyText = capture.text();
        }
        EXPECT_EQ(std::string::npos, fewText.find("additional LUT"));
        EXPECT_NE(std::string::npos, manyText.find("INFO: using optimized routine with additional LUT\n"));
        // The same mapping either way.
        for (size_t k = 0; k < a.values.size(); ++k)
            ASSERT_EQ(a.values[k], b.values[k]) << k;
        // Message order.
        const std::string expected = lut == nullptr
                                         ? "INFO: using VOI routine 'nowindow()'\n"
                                           "INFO: using optimized routine with additional LUT\n"
                                         : "INFO: using VOI routine 'nowindow()'\n"
                                           "INFO: using presentation LUT transformation\n"
                                           "INFO: using optimized routine with additional LUT\n";
        EXPECT_EQ(expected, manyText);
    }
}

TEST(DiLinearMappingTest, NothingIsWrittenAtMessageLevelZero)
{
    TestDisplays displays(255);
    RenderImage many(rangeImage(0, 256, 32, 32, 8, 8));
    ElementLut plut({256, 0, 8}, std::vector<Uint16>(256, 7));
    MessageLevel level(0);
    CerrCapture capture;
    for (DiDisplayFunctionBase* f : {displays.gsdf(), displays.withoutLuts()}) {
        RenderOptions o;
        o.displayFunction = f;
        render(many, o);
        o.presentationLut = plut.get();
        render(many, o);
    }
    EXPECT_EQ("", capture.text());
}

// Without a modality transformation the range is 0 .. 0: a table of one
// entry serves every frame of four pixels or more, and the values other
// than 0 must not be looked up in it.  They take the nearer end of the
// range (low), as does every value outside the range.
TEST(DiLinearMappingTest, ImageWithoutModalityTransformationStaysInsideItsTables)
{
    ElementLut plut({256, 0, 8}, [] {
        std::vector<Uint16> e;
        for (int i = 0; i < 256; ++i)
            e.push_back(static_cast<Uint16>(255 - i));
        return e;
    }());
    TestDisplays displays(255);
    for (int rows : {1, 64}) {
        RenderImage image(rangeImage(0, 4096, static_cast<Uint16>(rows), 64), false);
        ASSERT_TRUE(image.ok());
        ASSERT_EQ(nullptr, image.modality());
        for (const DiDicomLut* lut : {static_cast<const DiDicomLut*>(nullptr), static_cast<const DiDicomLut*>(plut.get())}) {
            for (DiDisplayFunctionBase* f : {static_cast<DiDisplayFunctionBase*>(nullptr), displays.gsdf()}) {
                RenderOptions o;
                o.presentationLut = lut;
                o.displayFunction = f;
                const Rendered r = render(image, o);
                ASSERT_EQ(static_cast<size_t>(rows) * 64, r.values.size());
                for (std::int64_t v : r.values)
                    ASSERT_EQ(r.values[0], v);
            }
        }
        const Rendered plain = render(image, RenderOptions());
        EXPECT_EQ(0, plain.values[1]);
    }
}

// A rescaled range wider than 32 bits over values that the modality input
// keeps in 8 bits: counted in 32 bits its size would wrap round to a few
// values, a table of that size would be made for 64 pixels and looked up
// far beyond its end.
TEST(DiLinearMappingTest, RangeSizeIsCountedIn64Bits)
{
    // 65535 x slope + 1 lies just above 2^32; stored 32768 becomes 0.
    ImageSpec spec = rangeImage(32768, 1, 8, 8, 16, 16);
    spec.slope = "65537.0000610361";
    spec.intercept = "-2147516418";
    RenderImage image(spec);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(DiRepUint8, image.interRepresentation()->representationCode());
    const double m = image.modality()->absMinimum;
    const double range = image.modality()->absMaximum - m + 1;
    ASSERT_GT(range, 4294967296.0);
    ASSERT_LT(range - 4294967296.0, 64.0 / 3);
    MessageLevel level(DiMsgInfo);
    CerrCapture capture;
    const Rendered r = render(image, RenderOptions());
    EXPECT_EQ(std::string::npos, capture.text().find("additional LUT"));
    ASSERT_EQ(0, image.values().at(0));
    // The value sits in the middle of the range.
    const std::int64_t expected = static_cast<std::int64_t>(std::trunc((0 - m) * (256.0 / range)));
    EXPECT_EQ(128, expected);
    for (std::int64_t out : r.values)
        ASSERT_EQ(expected, out);
}

// A rescale to 10^35: the range's span + 1 rounds to its span, and the
// top of the range would land one past the brightest level, which the low
// bits wrap round to black (at 8 bits) or to 2 (at 1 bit).
TEST(DiLinearMappingTest, AnEnormousRescaledRangeKeepsItsTopBrightest)
{
    ImageSpec spec = rangeImage(0, 400, 20, 20, 16, 16);
    spec.slope = "-1e31";
    spec.intercept = "0";
    RenderImage image(spec);
    ASSERT_TRUE(image.ok());
    ASSERT_LT(image.modality()->absMinimum, -1e35);
    CerrCapture quiet;
    for (int bits : {1, 8, 16}) {
        for (bool inverted : {false, true}) {
            RenderOptions o;
            o.bits = bits;
            o.inverted = inverted;
            const std::int64_t top = (std::int64_t(1) << bits) - 1;
            const std::vector<std::int64_t> inputs = image.values();
            const Rendered r = render(image, o);
            for (std::int64_t v : r.values)
                ASSERT_LE(v, top) << bits << (inverted ? " inverted" : "");
            // Stored 0 is the top of the range (the slope is negative);
            // reversed, the top is the darkest level.
            const std::int64_t expected = !inverted ? top : 0;
            EXPECT_EQ(expected, outputFor(inputs, r, 0)) << bits << (inverted ? " inverted" : "");
        }
    }
}

} // namespace
