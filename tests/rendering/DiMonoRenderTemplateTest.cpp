// The output-representation: which instance a request gets, what it owns,
// how much of the frame it renders, and its virtual operations.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "DiRenderTestSupport.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "rendering/DiMonoRenderTemplate.h"

namespace {

using Render16To12 = DiMonoRenderTemplate<Uint16, Uint32, Uint16>;

// Arithmetic sequence of count values starting at first; a count of 0 gives an empty vector. With
// step 273 and count 16 the last value is 15 x 273 = 4095, the top of 12 bits.
std::vector<std::int64_t> ramp(std::int64_t first, std::int64_t count, std::int64_t step = 1)
{
    std::vector<std::int64_t> v;
    for (std::int64_t i = 0; i < count; ++i)
        v.push_back(first + i * step);
    return v;
}

// A 2 x 2 frame of 8-bit values 0, 255, 0, 7 (the output of the linear
// mapping onto 0 .. 255).
ImageSpec twoByTwo()
{
    ImageSpec spec;
    spec.rows = 2;
    spec.columns = 2;
    // With 8 stored bits the input range is 0 .. 255, so an 8-bit rendering maps each value onto
    // itself (x times 256 / 256) and the tests can compare with the stored numbers directly.
    spec.bitsAllocated = 8;
    spec.bitsStored = 8;
    spec.values = {0, 255, 0, 7};
    return spec;
}

// The routine lines a rendering writes with the info bit set.
std::string routineOf(RenderImage& image, RenderOptions options)
{
    MessageLevel level(DiMsgInfo);
    CerrCapture capture;
    render(image, options);
    const std::string text = capture.text();
    // The search text includes the opening quote, so looking for 'window()' does not match a line
    // that names 'nowindow()'. Without the quote the linear mapping would be reported as a window.
    for (const char* routine : {"voilut", "window", "nowindow"})
        if (text.find(std::string("INFO: using VOI routine '") + routine + "()'") != std::string::npos)
            return routine;
    return "none";
}

// The depths sit on both sides of each switch: 8 and 9 bits for one or two bytes per value, 16 and
// 17 for two or four.
TEST(DiMonoRenderTemplateTest, OutputTypeFollowsTheDepth)
{
    struct Case { int bits; int itemSize; DiRepresentation code; };
    const Case cases[] = {
        {1, 1, DiRepUint8},   {8, 1, DiRepUint8},   {9, 2, DiRepUint16}, {12, 2, DiRepUint16},
        {16, 2, DiRepUint16}, {17, 4, DiRepUint32}, {32, 4, DiRepUint32},
    };
    ImageSpec spec;
    spec.values = ramp(0, 16, 200);
    RenderImage image(spec);
    ASSERT_TRUE(image.ok());
    for (const Case& c : cases) {
        RenderOptions o;
        o.bits = c.bits;
        Rendered r = render(image, o);
        ASSERT_TRUE(r.output) << c.bits;
        EXPECT_EQ(c.itemSize, r.output->itemSize()) << c.bits;
        EXPECT_EQ(c.code, r.output->representationCode()) << c.bits;
        // Both bases answer the same code.
        const DiRepresentationBase* second = dynamic_cast<const DiRepresentationBase*>(r.output.get());
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(c.code, second->representationCode()) << c.bits;
        // The whole range of the input spans the whole output range.
        const std::int64_t top = c.bits >= 32 ? 0xFFFFFFFFll : (1ll << c.bits) - 1;
        ASSERT_EQ(16u, r.values.size());
        EXPECT_EQ(0, r.values.front()) << c.bits;
        // Only an upper bound is checked, because the largest input here is 15 x 200 = 3000, which
        // need not be the top of the modality range.
        EXPECT_LE(r.values.back(), top) << c.bits;
    }
}

// The template arguments are the input, calculation and output types. The concrete instance is
// found by dynamic_cast, since the calculation type does not show in the base class.
TEST(DiMonoRenderTemplateTest, CalculationTypeFollowsTheSignOfTheModalityRange)
{
    struct Case
    {
        const char* what;
        bool isSigned;
        Uint16 stored;
        std::string intercept;
        bool withModality;
        bool signedCalculation;
    };
    // Every case holds values that the modality input keeps in Uint16 or
    // Sint16.
    const Case cases[] = {
        {"unsigned, absolute minimum -1", false, 12, "-1", true, true},
        {"unsigned, absolute minimum 0", false, 12, "", true, false},
        {"unsigned, no modality transformation", false, 12, "", false, false},
        {"signed values", true, 16, "", true, true},
    };
    for (const Case& c : cases) {
        ImageSpec spec;
        spec.isSigned = c.isSigned;
        spec.bitsStored = c.stored;
        // The unsigned values start at 1, so with intercept -1 the smallest value present is 1 - 1
        // = 0. The calculation must still be signed: what decides is the absolute minimum of the
        // range, -1 for a stored 0, and not the values that occur.
        spec.values = c.isSigned ? ramp(-2000, 16, 250) : ramp(1, 16, 250);
        if (!c.intercept.empty()) {
            spec.slope = "1";
            spec.intercept = c.intercept;
        }
        RenderImage image(spec, c.withModality);
        ASSERT_TRUE(image.ok()) << c.what;
        Rendered r = render(image, RenderOptions());
        const bool isUnsigned16 = dynamic_cast<DiMonoRenderTemplate<Uint16, Uint32, Uint8>*>(r.output.get()) != nullptr;
        const bool isUnsigned16Signed =
            dynamic_cast<DiMonoRenderTemplate<Uint16, Sint32, Uint8>*>(r.output.get()) != nullptr;
        const bool isSigned16 = dynamic_cast<DiMonoRenderTemplate<Sint16, Sint32, Uint8>*>(r.output.get()) != nullptr;
        EXPECT_EQ(c.isSigned, isSigned16) << c.what;
        // Unsigned input can be calculated in either type, so both instances are checked and
        // exactly one may match. Signed input is settled by the Sint16 check above.
        if (!c.isSigned) {
            EXPECT_EQ(c.signedCalculation, isUnsigned16Signed) << c.what;
            EXPECT_EQ(!c.signedCalculation, isUnsigned16) << c.what;
        }
    }
}

TEST(DiMonoRenderTemplateTest, CountIsTheFramePixelsThatExist)
{
    // 40 values in frames of 4 x 4: frame 2 holds 8 of them, frame 3 none.
    ImageSpec spec;
    spec.frames = 3;
    // The values run from 1 to 1 + 47 x 80 = 3761. None is 0, so a 0 in the output can only be a
    // pixel without input.
    spec.values = ramp(1, 48, 80);
    RenderImage image(spec);
    ASSERT_TRUE(image.ok());
    // The frame copy below needs the concrete pixel type, so the cast also confirms that the
    // values are kept as Uint16.
    const auto* whole = dynamic_cast<const DiMonoPixelTemplate<Uint16>*>(image.interRepresentation());
    ASSERT_NE(nullptr, whole);
    DiMonoFrameCopyTemplate<Uint16> forty(whole, 0, 40);
    // Frame 2 starts at value 32 and has 40 - 32 = 8 left. Frame 3 would start at 48, past the
    // end, where an unsigned 40 - 48 would wrap to a huge count instead of giving 0.
    for (Uint32 frame : {2u, 3u}) {
        DiMonoRenderTemplate<Uint16, Uint32, Uint8> out(nullptr, &forty, nullptr, nullptr, nullptr, nullptr, 0, -1, 0,
                                                        255, 4, 4, frame, false);
        if (frame == 2) {
            EXPECT_EQ(8u, out.count);
            ASSERT_NE(nullptr, out.outputData());
            const std::vector<std::int64_t> v = outputValues(out);
            for (int i = 0; i < 8; ++i)
                EXPECT_NE(0, v[i]) << i;
            // The array still spans the full 16 pixels of the frame; the 8 without input must be
            // set to 0, not left uninitialized.
            for (int i = 8; i < 16; ++i)
                EXPECT_EQ(0, v[i]) << i;
        } else {
            EXPECT_EQ(0u, out.count);
            EXPECT_EQ(nullptr, out.outputData());
            EXPECT_EQ(0, out.printValues(stdout));
        }
    }
}

TEST(DiMonoRenderTemplateTest, CallerBufferStaysTheCallers)
{
    ImageSpec spec;
    spec.values = ramp(0, 16, 273);
    RenderImage image(spec);
    ASSERT_TRUE(image.ok());

    // The fill value 0xABCD lies above 4095, so an element that the 12-bit rendering failed to
    // write could not pass for a result.
    std::vector<Uint16> buffer(16, 0xABCD);
    RenderOptions o;
    o.bits = 12;
    o.buffer = buffer.data();
    {
        // The inner block ends the life of the rendering before the buffer is read again, so a
        // destructor that freed or altered the caller's memory would show up below.
        Rendered r = render(image, o);
        ASSERT_TRUE(r.output);
        EXPECT_EQ(buffer.data(), r.output->outputData());
        EXPECT_EQ(0, dynamic_cast<Render16To12&>(*r.output).ownsArray);
    }
    // Deleted: the buffer is intact and holds the rendering.
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(4095, buffer[15]);

    // Without a buffer the array is the object's until handed over.
    o.buffer = nullptr;
    Rendered r = render(image, o);
    auto& out = dynamic_cast<Render16To12&>(*r.output);
    EXPECT_EQ(1, out.ownsArray);
    // The pointer has to be fetched before the release, because releasing clears it in the object.
    // From then on the caller must free the array.
    const Uint16* taken = static_cast<const Uint16*>(out.outputData());
    out.releaseOutputData();
    EXPECT_EQ(nullptr, out.outputData());
    EXPECT_EQ(0, out.ownsArray);
    r.output.reset();
    EXPECT_EQ(4095, taken[15]);
    // The array is freed with delete[] through its real element type, Uint16 at 12 bits.
    delete[] taken;
}

// The pixel object announces 16 values but holds no data. The count is taken over all the same,
// while the output pointer stays null even though a buffer was supplied, so callers must test the
// pointer and not the count.
TEST(DiMonoRenderTemplateTest, NoPixelDataLeavesNoOutputAndTheBufferUnwritten)
{
    DiMonoPixelTemplate<Uint16> empty(16);
    std::vector<Uint8> buffer(16, 77);
    DiMonoRenderTemplate<Uint16, Uint32, Uint8> out(buffer.data(), &empty, nullptr, nullptr, nullptr, nullptr, 0, -1,
                                                    0, 255, 4, 4, 0, false);
    EXPECT_EQ(16u, out.count);
    EXPECT_EQ(nullptr, out.outputData());
    EXPECT_EQ(std::vector<Uint8>(16, 77), buffer);
}

TEST(DiMonoRenderTemplateTest, PastelIsRefusedWhateverTheMessageLevel)
{
    ImageSpec spec;
    spec.values = ramp(0, 16, 100);
    RenderImage image(spec);
    // Level 0 silences the ordinary messages, so the warning expected below is one that does not
    // depend on the level.
    MessageLevel level(0);
    for (int bits : {8, 12}) {
        CerrCapture capture;
        RenderOptions o;
        o.bits = bits;
        o.samples = 3;
        Rendered r = render(image, o);
        ASSERT_TRUE(r.output);
        if (bits == 8) {
            EXPECT_EQ("WARNING: pastel color output not supported !\n", capture.text());
            EXPECT_EQ(nullptr, r.output->outputData());
        } else {
            // Only 8-bit output knows three samples.
            EXPECT_EQ("", capture.text());
            EXPECT_NE(nullptr, r.output->outputData());
        }
    }
}

TEST(DiMonoRenderTemplateTest, VoiLutWinsOverWindowWhichWinsOverLinear)
{
    ImageSpec spec;
    spec.values = ramp(0, 16, 100);
    spec.voiDescriptors = {{16, 0, 12}};
    spec.voiLuts = {std::vector<Uint16>(16, 4000)};
    spec.voiLuts[0][3] = 5;
    RenderImage image(spec);
    const DiDicomLut* voi = image.voiLut(0);
    ASSERT_NE(nullptr, voi);

    // Window and VOI LUT are both set at first, so the result shows precedence and not just which
    // one is present. Later steps take away one choice at a time.
    RenderOptions o;
    o.voiLut = voi;
    o.windowCenter = 100;
    o.windowWidth = 50;
    EXPECT_EQ("voilut", routineOf(image, o));
    o.voiLut = nullptr;
    EXPECT_EQ("window", routineOf(image, o));
    // A width of 1 is the smallest that counts as a window; 0.5 and negative widths fall back to
    // the linear mapping.
    o.windowWidth = 1.0;
    EXPECT_EQ("window", routineOf(image, o));
    o.windowWidth = 0.5;
    EXPECT_EQ("nowindow", routineOf(image, o));
    o.windowWidth = -1.0;
    EXPECT_EQ("nowindow", routineOf(image, o));
    // A VOI LUT that is not valid is ignored.
    const_cast<DiDicomLut*>(voi)->valid = 0;
    // The flag cleared above stays cleared in the table that voi points to, so this check has to
    // come after those that need a valid VOI LUT.
    o.voiLut = voi;
    o.windowWidth = 50;
    EXPECT_EQ("window", routineOf(image, o));
}

// The maximum follows from the depth alone and is the same for a reversed range. The table has one
// entry per possible output value, which is why 32-bit output goes without one.
TEST(DiMonoRenderTemplateTest, MaxValueAndUsedValueTable)
{
    RenderImage image(twoByTwo());
    ASSERT_TRUE(image.ok());
    struct Case { int bits; bool inverted; Uint32 maxValue; bool table; };
    const Case cases[] = {
        {8, false, 255, true}, {8, true, 255, true}, {16, false, 65535, true}, {32, false, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        RenderOptions o;
        o.bits = c.bits;
        o.inverted = c.inverted;
        Rendered r = render(image, o);
        EXPECT_EQ(c.maxValue, r.output->maxValue) << c.bits;
        r.output->usedValueTable();
        ASSERT_EQ(c.table, r.output->usedValues != nullptr) << c.bits;
        if (!c.table)
            continue;
        // Built once, marking exactly the values the frame holds.
        const Uint8* first = r.output->usedValues;
        r.output->usedValueTable();
        EXPECT_EQ(first, r.output->usedValues);
        // The bound is inclusive, so the table needs maxValue + 1 entries. At 8 bits the marked
        // ones are 0, 7 and 255, or 255, 248 and 0 when inverted; at 16 bits 7 becomes 7 x 256 =
        // 1792.
        for (std::int64_t v = 0; v <= c.maxValue; ++v) {
            const bool used = std::find(r.values.begin(), r.values.end(), v) != r.values.end();
            ASSERT_EQ(used, first[v] != 0) << c.bits << " value " << v;
        }
    }
}

TEST(DiMonoRenderTemplateTest, ValuesAsText)
{
    RenderImage image(twoByTwo());
    for (int bits : {8, 16}) {
        RenderOptions o;
        o.bits = bits;
        o.explicitRange = true;
        // The explicit range 0 .. 255 keeps the numbers equal at both depths, so one expected text
        // serves 8-bit and 16-bit output.
        o.high = 255;
        Rendered r = render(image, o);
        std::FILE* f = std::tmpfile();
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(1, r.output->printValues(f));
        // Writing leaves the file position at the end; without the rewind the read would return
        // nothing.
        std::rewind(f);
        char text[64] = {0};
        const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
        std::fclose(f);
        EXPECT_EQ("0 255 0 7 ", std::string(text, n)) << bits;
        std::ostringstream stream;
        EXPECT_EQ(1, r.output->streamValues(stream));
        // Uint8 is a character type, so inserting it into a stream unconverted would write raw
        // bytes. The digits show that 8-bit values are converted to numbers first.
        EXPECT_EQ("0 255 0 7 ", stream.str()) << bits;
        // Handed over, nothing is left to write.
        const void* taken = r.output->outputData();
        r.output->releaseOutputData();
        std::ostringstream none;
        EXPECT_EQ(0, r.output->streamValues(none));
        EXPECT_EQ("", none.str());
        // After the release the test owns the array, and a void pointer cannot be passed to
        // delete[], so the element type is recovered from the depth.
        if (bits == 8)
            delete[] static_cast<const Uint8*>(taken);
        else
            delete[] static_cast<const Uint16*>(taken);
    }
}

TEST(DiMonoRenderTemplateTest, RegistrationMakesTheFactoryTheImageLibrarys)
{
    const DiRendererFactory before = diGetRendererFactory();
    // The factory is cleared first so that a registration left by an earlier test cannot make this
    // one pass. It is global state, so the previous one is put back at the end; the check is an
    // EXPECT, whose failure does not skip that step.
    diSetRendererFactory(nullptr);
    registerMonoRenderer();
    EXPECT_EQ(&diCreateMonoRenderer, diGetRendererFactory());
    diSetRendererFactory(before);
}

TEST(DiMonoRenderTemplateTest, TheValuesOwnTypeChoosesTheInstance)
{
    ImageSpec spec;
    spec.values = ramp(0, 16, 100);
    RenderImage image(spec);
    DiRenderRequest request = makeRequest(image, RenderOptions());
    // The values are Uint16; a request naming another type must not make
    // them be read as that type.
    ASSERT_EQ(DiRepUint16, request.pixels->representationCode());
    request.inputRepresentation = DiRepUint32;
    std::unique_ptr<DiRenderBase> out(diCreateMonoRenderer(request));
    ASSERT_TRUE(out);
    EXPECT_EQ(16u, outputValues(*out).size());
    // Even without pixels the factory returns an object, not null. As with missing data, the
    // caller recognizes the failure by the null output pointer.
    request.pixels = nullptr;
    out.reset(diCreateMonoRenderer(request));
    ASSERT_TRUE(out);
    EXPECT_EQ(nullptr, out->outputData());
}

} // namespace
