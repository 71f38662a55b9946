// The mapping of a frame through its VOI LUT: the final scaling of the
// entries, the presentation LUT behind it, the calculation type's view of
// the first input value mapped, constant tables, display LUTs and the
// additional LUT.

#include <gtest/gtest.h>

#include "DiRenderTestSupport.h"

namespace {

std::vector<Uint16> identity(int count, int step = 1)
{
    std::vector<Uint16> e;
    for (int i = 0; i < count; ++i)
        e.push_back(static_cast<Uint16>(i * step));
    return e;
}

// Values 0 .. 4095 through an identity VOI LUT of 12 bits: the output of
// value v is the final stage of entry v.
TEST(DiVoiLutMappingTest, EntriesScaledOntoTheOutputRange)
{
    ImageSpec spec = rangeImage(0, 4096, 64, 64);
    spec.voiDescriptors = {{4096, 0, 12}};
    spec.voiLuts = {identity(4096)};
    RenderImage image(spec);
    const DiDicomLut* voi = image.voiLut(0);
    ASSERT_NE(nullptr, voi);
    ASSERT_EQ(12, voi->bits);
    const std::vector<std::int64_t> inputs = image.values();
    struct Case { int bits; bool inverted; std::vector<std::pair<int, int>> outputs; };
    const Case cases[] = {
        {8, false, {{15, 0}, {16, 1}, {2048, 128}, {4095, 255}}},
        // Reversed: 255 minus the normal output.
        {8, true, {{0, 255}, {15, 255}, {16, 254}, {2048, 127}, {4095, 0}}},
        {16, false, {{1, 16}, {4095, 16 * 4095}}},
    };
    for (const Case& c : cases) {
        RenderOptions o;
        o.bits = c.bits;
        o.inverted = c.inverted;
        o.voiLut = voi;
        const Rendered r = render(image, o);
        for (const auto& p : c.outputs)
            EXPECT_EQ(p.second, outputFor(inputs, r, p.first)) << c.bits << (c.inverted ? " inverted" : "");
    }
    // Through a presentation LUT of 256 entries of 8 bits: entry e div 16.
    std::vector<Uint16> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back(static_cast<Uint16>((i * 91) % 256));
    ElementLut plut({256, 0, 8}, entries);
    RenderOptions o;
    o.voiLut = voi;
    o.presentationLut = plut.get();
    const Rendered r = render(image, o);
    for (size_t k = 0; k < inputs.size(); ++k)
        ASSERT_EQ(entries[inputs[k] / 16], r.values[k]) << inputs[k];
}

TEST(DiVoiLutMappingTest, FirstInputValueMappedAsTheCalculationTypeSeesIt)
{
    // The same descriptor: first input value mapped 0xFC00, -1024 with sign.
    const std::vector<Uint16> descriptor = {4096, static_cast<Uint16>(-1024), 12};
    std::vector<Uint16> entries = identity(4096);
    // Signed values: Sint32 calculation, first -1024, last 3071.
    ImageSpec signedSpec = rangeImage(-2000, 16, 4, 4, 16, 16, true);
    signedSpec.values = {-2000, -1025, -1024, -1023, -1, 0, 1, 1000, 3070, 3071, 3072, 5000, -32768, 32767, 7, 8};
    signedSpec.voiDescriptors = {descriptor};
    signedSpec.voiLuts = {entries};
    RenderImage signedImage(signedSpec);
    RenderOptions o;
    o.bits = 12;
    o.voiLut = signedImage.voiLut(0);
    ASSERT_NE(nullptr, o.voiLut);
    const std::vector<std::int64_t> inputs = signedImage.values();
    const Rendered r = render(signedImage, o);
    for (size_t k = 0; k < inputs.size(); ++k) {
        const std::int64_t v = inputs[k];
        const std::int64_t entry = v <= -1024 ? 0 : (v >= 3071 ? 4095 : v + 1024);
        ASSERT_EQ(entry, r.values[k]) << v;
    }
    // Unsigned values from 0: Uint32 calculation, first 64512: every value
    // up to it takes entry 0.
    ImageSpec unsignedSpec = rangeImage(0, 16, 4, 4, 16, 16);
    unsignedSpec.values = {0, 1, 1000, 32767, 32768, 64511, 64512, 64513, 65000, 65535, 2, 3, 4, 5, 6, 7};
    unsignedSpec.voiDescriptors = {descriptor};
    unsignedSpec.voiLuts = {entries};
    RenderImage unsignedImage(unsignedSpec);
    o.voiLut = unsignedImage.voiLut(0);
    const std::vector<std::int64_t> unsignedInputs = unsignedImage.values();
    const Rendered u = render(unsignedImage, o);
    for (size_t k = 0; k < unsignedInputs.size(); ++k) {
        const std::int64_t v = unsignedInputs[k];
        ASSERT_EQ(v <= 64512 ? 0 : v - 64512, u.values[k]) << v;
    }
}

TEST(DiVoiLutMappingTest, ConstantTableFillsTheFrameWithOneValue)
{
    ImageSpec spec = rangeImage(0, 4096, 64, 64);
    spec.voiDescriptors = {{4096, 0, 12}};
    spec.voiLuts = {std::vector<Uint16>(4096, 2000)};
    RenderImage image(spec);
    RenderOptions o;
    o.voiLut = image.voiLut(0);
    ASSERT_NE(nullptr, o.voiLut);
    MessageLevel level(DiMsgInfo);
    CerrCapture capture;
    const Rendered r = render(image, o);
    EXPECT_EQ("INFO: using VOI routine 'voilut()'\n", capture.text());
    for (std::int64_t v : r.values)
        ASSERT_EQ(125, v);
}

TEST(DiVoiLutMappingTest, DisplayLutCountedFromTheTopWhenReversed)
{
    TestDisplays displays(255);
    const std::vector<Uint16> d12 = TestDisplays::lutEntries(displays.gsdf(), 12);
    const std::vector<Uint16> d8 = TestDisplays::lutEntries(displays.gsdf(), 8);
    ASSERT_EQ(4096u, d12.size());
    ASSERT_EQ(256u, d8.size());
    std::vector<Uint16> presentation;
    for (int i = 0; i < 256; ++i)
        presentation.push_back(static_cast<Uint16>(i));
    ElementLut plut({256, 0, 8}, presentation);
    // 64 x 64 value by value, 128 x 128 through the table.
    for (Uint16 side : {64, 128}) {
        ImageSpec spec = rangeImage(0, 4096, side, side);
        spec.voiDescriptors = {{4096, 0, 12}};
        spec.voiLuts = {identity(4096)};
        RenderImage image(spec);
        const std::vector<std::int64_t> inputs = image.values();
        for (bool withPresentation : {false, true}) {
            for (bool inverted : {false, true}) {
                RenderOptions o;
                o.voiLut = image.voiLut(0);
                o.displayFunction = displays.gsdf();
                o.inverted = inverted;
                o.presentationLut = withPresentation ? plut.get() : nullptr;
                const Rendered r = render(image, o);
                for (size_t k = 0; k < inputs.size(); ++k) {
                    const std::int64_t e = withPresentation ? inputs[k] / 16 : inputs[k];
                    const std::int64_t top = withPresentation ? 255 : 4095;
                    const std::vector<Uint16>& d = withPresentation ? d8 : d12;
                    ASSERT_EQ(d[inverted ? top - e : e], r.values[k]) << side << " " << inverted << " " << inputs[k];
                }
            }
        }
    }
}

TEST(DiVoiLutMappingTest, MessagesAndTheAdditionalLut)
{
    TestDisplays displays(255);
    std::vector<Uint16> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back(static_cast<Uint16>((i * 13) % 256));
    // 8-bit values: 768 pixels one by one, 769 through the table.
    std::vector<std::vector<std::int64_t>> results;
    for (Uint16 columns : {768, 769}) {
        ImageSpec spec = rangeImage(0, 256, 1, columns, 8, 8);
        spec.voiDescriptors = {{256, 0, 8}};
        spec.voiLuts = {entries};
        RenderImage image(spec);
        RenderOptions o;
        o.voiLut = image.voiLut(0);
        o.displayFunction = displays.withoutLuts();
        MessageLevel level(DiMsgInfo | DiMsgWarnings);
        CerrCapture capture;
        results.push_back(render(image, o).values);
        std::string expected = "INFO: using VOI routine 'voilut()'\n"
                               "WARNING: can't create display LUT ... ignoring display transformation !\n";
        if (columns == 769)
            expected += "INFO: using optimized routine with additional LUT\n";
        EXPECT_EQ(expected, capture.text()) << columns;
        // A display function that is not valid gives no message.
        CerrCapture quiet;
        o.displayFunction = displays.invalid();
        EXPECT_EQ(results.back(), render(image, o).values);
        EXPECT_EQ(std::string::npos, quiet.text().find("display"));
    }
    results[1].resize(768);
    EXPECT_EQ(results[0], results[1]);
    for (size_t k = 0; k < 256; ++k)
        EXPECT_EQ(entries[k], results[0][k]);
}

// Without a modality transformation the range is 0 .. 0, and the table of
// one entry must not be looked up for the other values: they go through
// the VOI LUT one by one.
TEST(DiVoiLutMappingTest, ImageWithoutModalityTransformationStaysInsideItsTables)
{
    ImageSpec spec = rangeImage(0, 4096, 64, 64);
    spec.voiDescriptors = {{4096, 0, 12}};
    spec.voiLuts = {identity(4096)};
    RenderImage image(spec, false);
    ASSERT_EQ(nullptr, image.modality());
    RenderOptions o;
    o.bits = 12;
    o.voiLut = image.voiLut(0);
    const std::vector<std::int64_t> inputs = image.values();
    const Rendered r = render(image, o);
    for (size_t k = 0; k < inputs.size(); ++k)
        ASSERT_EQ(inputs[k], r.values[k]);
}

} // namespace
