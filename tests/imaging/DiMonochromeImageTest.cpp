/*
 * Renders small monochrome images through a test renderer and checks both the request the renderer
 * receives and the pixels that come back. Each rendering test first puts a renderer scope in
 * place, then builds an image, sets its fields or calls its setters, renders a frame, and reads
 * the shared render record. That record is overwritten by later renderings, so it has to be read
 * before the next one. Other tests look at the pixel representation made when an image is
 * constructed, at its release or replacement, and at what frame-range copies share with their
 * source through reference counts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiDisplayTestSupport.h"
#include "DiMonoTestSupport.h"
#include "DiOverlayTestSupport.h"
#include "DiTestRenderer.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiCielabDisplayFunction.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelBase.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "imaging/DiOverlaySet.h"
#include "imaging/DiRenderBase.h"

namespace {

// The three elements of a presentation LUT, kept alive for the image.
struct LutElements
{
    std::unique_ptr<DcmElement> data;
    std::unique_ptr<DcmElement> descriptor;
    std::unique_ptr<DcmElement> explanation;

    // The descriptor holds the number of entries, the first input value mapped and the bits per
    // entry: {256, 0, 12} describes 256 entries of 12 bits starting at input 0. The caller must
    // keep it in step with the entries, since nothing here compares them.
    LutElements(std::vector<Uint16> descriptorValues, std::vector<Uint16> entries)
        : data(newElement(DCM_LUTData, EVR_US)), descriptor(newElement(DCM_LUTDescriptor, EVR_US)),
          explanation(newElement(DCM_LUTExplanation, EVR_LO))
    {
        descriptor->putUint16Array(descriptorValues.data(), static_cast<Uint32>(descriptorValues.size()));
        // With no entries the data element is left without a value, while the descriptor still
        // promises 256. That mismatch is how the refused LUT of the first test is made.
        if (!entries.empty())
            data->putUint16Array(entries.data(), static_cast<Uint32>(entries.size()));
        explanation->putString("test");
    }
};

// InvalidLut differs from NoLut: the image refuses such a table with 0 but still holds it, and
// holding it is enough to change the output range.
enum LutKind { NoLut, ValidLut, InvalidLut };

// Runs ten combinations at three depths, each on a fresh image, and compares the low and high ends
// handed to the renderer. Without a LUT the two inversions cancel each other: MONOCHROME1 with the
// inverse shape runs from 0 to the maximum again.
TEST(DiMonochromeImageTest, OutputRangeFollowsPhotometricShapeAndPresentationLut)
{
    struct Case
    {
        bool monochrome1;
        DiPresentationShape shape;
        LutKind lut;
        // True when the range is expected to run downwards, for example from 255 to 0 at 8 bits.
        bool inverted;
    };
    const Case cases[] = {
        {false, DiShapeIdentity, NoLut, false},  {false, DiShapeInverse, NoLut, true},
        {true, DiShapeIdentity, NoLut, true},    {true, DiShapeInverse, NoLut, false},
        {false, DiShapeIdentity, ValidLut, false}, {false, DiShapeInverse, ValidLut, false},
        {true, DiShapeIdentity, ValidLut, false},  {true, DiShapeInverse, ValidLut, false},
        // A presentation LUT turns every inversion off, valid or not.
        {false, DiShapeInverse, InvalidLut, false}, {true, DiShapeIdentity, InvalidLut, false},
    };
    DiTestRendererScope renderer;
    for (const Case& c : cases) {
        // One depth for each size of output value: 8 bits take one byte, 12 bits two and 32 bits
        // four.
        for (int bits : {8, 12, 32}) {
            SCOPED_TRACE(std::string(c.monochrome1 ? "MONOCHROME1" : "MONOCHROME2") + " shape " +
                         std::to_string(c.shape) + " lut " + std::to_string(c.lut) + " bits " +
                         std::to_string(bits));
            MonoImage image(MonoSpec{});
            MonoImage image1(MonoSpec{}, true);
            DiMonochromeImage& im = c.monochrome1 ? *image1 : *image;
            ASSERT_EQ(DiStatusOk, im.getStatus());
            // The shape has to come before the LUT, because setPresentationShape drops a
            // presentation LUT that is already set. In the other order every LUT case would render
            // without one.
            im.setPresentationShape(c.shape);
            LutElements valid({256, 0, 12}, std::vector<Uint16>(256, 7));
            LutElements invalid({256, 0, 12}, {});
            if (c.lut != NoLut) {
                LutElements& e = c.lut == ValidLut ? valid : invalid;
                // Silences the messages while a LUT is set, for the length of this block.
                MessageLevel quiet(0);
                EXPECT_EQ(c.lut == ValidLut ? 1 : 0,
                          im.setPresentationLut(e.data.get(), e.descriptor.get(), e.explanation.get()));
                // The pointer must be set even after a refusal, otherwise the InvalidLut cases
                // would test the same thing as NoLut.
                ASSERT_NE(nullptr, im.presentationLut);
            }
            const void* out = c.monochrome1 ? image1->renderFrame(0, bits, 0) : image->renderFrame(0, bits, 0);
            ASSERT_NE(nullptr, out);
            const DiRenderRequest& r = diTestRenderRecord().request;
            // Shifting a 32-bit value by 32 is undefined in C++, so the full depth gets its
            // maximum as a constant. The shift gives 255 for 8 bits and 4095 for 12.
            const Uint32 max = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
            EXPECT_EQ(c.inverted ? max : 0u, r.low);
            EXPECT_EQ(c.inverted ? 0u : max, r.high);
            // What else the renderer is handed.
            EXPECT_EQ(im.presentationLut, r.presentationLut);
            EXPECT_EQ(nullptr, r.voiLut);
            EXPECT_EQ(nullptr, r.displayFunction);
            // A width of -1 tells the renderer that no window applies.
            EXPECT_EQ(-1.0, r.windowWidth);
            EXPECT_EQ(im.overlays, r.overlaySets);
            EXPECT_EQ(im.interData, r.pixels);
            EXPECT_EQ(DiRepUint16, r.inputRepresentation);
            EXPECT_EQ(3, r.columns);
            EXPECT_EQ(2, r.rows);
            EXPECT_EQ(0u, r.frame);
            EXPECT_EQ(bits, r.bits);
            EXPECT_EQ(1, r.samples);
            EXPECT_EQ(nullptr, r.buffer);
            // Pixel value 0 is the bottom of the modality range: low.
            EXPECT_EQ(r.low, renderedValues(out, 1, bits <= 8 ? 1 : bits <= 16 ? 2 : 4)[0]);
            EXPECT_EQ(out, im.currentOutput());
        }
    }
}

// Writes the window and VOI LUT fields directly instead of using setters, so that the valid flag
// can be tested apart from the values it guards.
TEST(DiMonochromeImageTest, WindowVoiLutAndPresentationShapeReachTheRenderer)
{
    DiTestRendererScope renderer;
    MonoImage image(MonoSpec{});
    image->windowCenter = 100.0;
    image->windowWidth = 50.0;
    // Not marked valid: the renderer is told there is no window.
    ASSERT_NE(nullptr, image->renderFrame(0, 8, 0));
    EXPECT_EQ(-1.0, diTestRenderRecord().request.windowWidth);
    image->windowWidth = 50.0;
    // The flag alone decides whether the window is passed on: with the same center and width as
    // before, the next request carries 100 and 50 instead of a width of -1.
    image->validWindow = 1;
    LutElements voi({16, 0, 8}, std::vector<Uint16>(16, 3));
    image->voiLut = new DiDicomLut(voi.data.get(), voi.descriptor.get(), voi.explanation.get());
    ASSERT_NE(nullptr, image->renderFrame(0, 8, 0));
    EXPECT_EQ(100.0, diTestRenderRecord().request.windowCenter);
    EXPECT_EQ(50.0, diTestRenderRecord().request.windowWidth);
    EXPECT_EQ(image->voiLut, diTestRenderRecord().request.voiLut);

    // The same shape again answers 2 and still drops the presentation LUT.
    LutElements lut({256, 0, 12}, std::vector<Uint16>(256, 7));
    EXPECT_EQ(1, image->setPresentationLut(lut.data.get(), lut.descriptor.get(), lut.explanation.get()));
    // The answer 2 means that nothing changed, which also shows that a new image starts with the
    // identity shape. The change to the inverse shape below answers 1.
    EXPECT_EQ(2, image->setPresentationShape(DiShapeIdentity));
    EXPECT_EQ(nullptr, image->presentationLut);
    EXPECT_EQ(1, image->setPresentationShape(DiShapeInverse));
    EXPECT_EQ(DiShapeInverse, image->presentationShape);
}

// Uses one image for the whole table, so a refused request must leave it usable for the next case;
// that is why the status is expected to stay OK throughout.
TEST(DiMonochromeImageTest, RenderingRefusesBadFramesDepthsAndSmallBuffers)
{
    DiTestRendererScope renderer;
    MonoImage image(MonoSpec{});
    MessageLevel level(DiMsgErrors | DiMsgWarnings);
    // The image has 3 columns and 2 rows, and the buffer sizes in the table are multiples of these
    // 6 pixels.
    const std::size_t pixels = 6;
    struct Case
    {
        Uint32 frame;
        int bits;
        std::size_t size; // caller buffer bytes, 0 for none
        // Kept apart from the sample count because a request can reach the renderer and still give
        // no output, as the pastel cases do.
        bool rendered;
        // 0 means the request is turned down before the renderer is called, so the recorded
        // request is not compared.
        int samples;
        int passedBits;
        // Empty for silence, "pastel" for the warning about color output, otherwise the byte count
        // quoted in the buffer error.
        std::string error;
    };
    const Case cases[] = {
        {0, 8, 0, true, 1, 8, ""},
        {1, 8, 0, false, 0, 0, ""}, // one frame only
        {0, 0, 0, false, 0, 0, ""},
        {0, 33, 0, false, 0, 0, ""},
        {0, -2, 0, false, 0, 0, ""},
        // Three samples of 8 bits: never a shift by -1.
        {0, -1, 0, false, 3, 8, "pastel"},
        {0, -1, 3 * pixels, false, 3, 8, "pastel"},
        {0, -1, 3 * pixels - 1, false, 0, 0, "17"},
        {0, 8, pixels, true, 1, 8, ""},
        {0, 8, pixels - 1, false, 0, 0, "5"},
        {0, 12, pixels, false, 0, 0, "6"}, // 2 bytes per value
        {0, 12, 2 * pixels, true, 1, 12, ""},
        {0, 16, 2 * pixels, true, 1, 16, ""},
        // 17 to 24 bits are held in 4-byte values, not 3.
        {0, 17, 3 * pixels, false, 0, 0, "18"},
        {0, 24, 3 * pixels, false, 0, 0, "18"},
        {0, 24, 4 * pixels, true, 1, 24, ""},
        {0, 32, 4 * pixels, true, 1, 32, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + " bits " + std::to_string(c.bits) + " size " +
                     std::to_string(c.size));
        // Eight extra bytes filled with 0xAB follow the size that is announced. For 12 bits and 12
        // bytes, buffer[12] must still be 0xAB afterwards. They also keep the vector from being
        // empty when the size is 0, though a null pointer is passed then.
        std::vector<Uint8> buffer(c.size + 8, 0xAB);
        // The record counts calls across all cases, so only the difference tells whether this
        // request got through.
        const int callsBefore = diTestRenderRecord().calls;
        CerrCapture capture;
        const void* out =
            image->renderFrameData(c.size > 0 ? buffer.data() : nullptr, c.size, c.frame, c.bits, 0, 0);
        EXPECT_EQ(c.rendered, out != nullptr);
        EXPECT_EQ(DiStatusOk, image->getStatus());
        const bool called = c.samples != 0;
        EXPECT_EQ(callsBefore + (called ? 1 : 0), diTestRenderRecord().calls);
        if (called) {
            EXPECT_EQ(c.samples, diTestRenderRecord().request.samples);
            EXPECT_EQ(c.passedBits, diTestRenderRecord().request.bits);
        }
        if (c.error.empty())
            EXPECT_EQ("", capture.text());
        else if (c.error == "pastel")
            EXPECT_EQ("WARNING: pastel color output not supported !\n", capture.text());
        else
            EXPECT_EQ("ERROR: given output buffer is too small (only " + c.error + " bytes) !\n", capture.text());
        if (c.rendered && c.size > 0) {
            // Into the caller's buffer, which stays the caller's: nothing is
            // written past the frame.
            EXPECT_EQ(static_cast<const void*>(buffer.data()), out);
            EXPECT_EQ(0xAB, buffer[c.size]);
        }
    }
    // The caller's buffer outlives the output-representation.
    image->discardOutput();
    EXPECT_EQ(nullptr, image->currentOutput());
}

// Covers two causes, a missing factory and a renderer that fails to allocate, which must end in
// the same status and message.
TEST(DiMonochromeImageTest, RendererThatCannotBeHadMakesTheImageUnusable)
{
    struct Case
    {
        const char* name;
        bool registerRenderer;
    };
    for (const Case& c : {Case{"no renderer registered", false}, Case{"allocation fails", true}}) {
        SCOPED_TRACE(c.name);
        DiTestRendererScope renderer;
        // Undoes the registration made by the scope above, so it has to come after it.
        if (!c.registerRenderer)
            diSetRendererFactory(nullptr);
        diTestRenderRecord().failAllocation = true;
        MonoImage image(MonoSpec{});
        MessageLevel level(DiMsgErrors);
        CerrCapture capture;
        EXPECT_EQ(nullptr, image->renderFrame(0, 8, 0));
        EXPECT_EQ(DiStatusNoMemory, image->getStatus());
        EXPECT_EQ("ERROR: can't allocate memory for output-representation !\n", capture.text());
        // With allocation working again, a null result in the second case can only come from the
        // status left by the first failure: the image does not recover.
        diTestRenderRecord().failAllocation = false;
        EXPECT_EQ(nullptr, image->renderFrame(0, 8, 0));
    }
}

// The same display function is offered at two depths. It is passed on at 8 bits, whose highest
// value is 255 like the curve's first argument, and withheld at 12 bits, whose highest value is
// 4095.
TEST(DiMonochromeImageTest, DisplayFunctionIsPassedOnlyWhenItFitsTheDepth)
{
    DisplayFiles files;
    ASSERT_TRUE(files.ok());
    // The curve rises by 1 at each step, from 0.5 at 0 to 255.5 at 255.
    DiCielabDisplayFunction display(files.curve(255, 0, [](unsigned d) { return 0.5 + d; }).c_str());
    ASSERT_TRUE(display.isValid());
    DiTestRendererScope renderer;
    MonoImage image(MonoSpec{});
    // The image is given the address of a local object. That object is declared before the image
    // and so is destroyed after it.
    image->displayFunction = &display;
    MessageLevel level(DiMsgWarnings);
    {
        CerrCapture capture;
        ASSERT_NE(nullptr, image->renderFrame(0, 8, 0));
        EXPECT_EQ(&display, diTestRenderRecord().request.displayFunction);
        EXPECT_EQ("", capture.text());
    }
    {
        // A second capture in its own block, so the text compared holds the messages of the 12-bit
        // rendering alone.
        CerrCapture capture;
        ASSERT_NE(nullptr, image->renderFrame(0, 12, 0));
        EXPECT_EQ(nullptr, diTestRenderRecord().request.displayFunction);
        EXPECT_EQ("WARNING: selected display function doesn't fit to requested output depth (12)\n"
                  "         ... ignoring display transformation !\n",
                  capture.text());
        // The image keeps it for the next rendering.
        EXPECT_EQ(&display, image->displayFunction);
    }
}

// Checks the state right after construction: which integer type holds the transformed pixels, the
// default depth, and how many windows and VOI LUTs were counted.
TEST(DiMonochromeImageTest, ModalityStepBuildsTheInterRepresentation)
{
    struct Case
    {
        const char* name;
        MonoSpec spec;
        DiRepresentation representation;
        int defaultBits;
        Uint32 windows;
        Uint32 voiLuts;
    };
    MonoSpec rescaled;
    rescaled.extra = [](DcmDataset& ds) {
        putText(ds, DCM_RescaleSlope, EVR_DS, "1");
        // The intercept makes low values negative, 0 becoming -1024, so this case needs a signed
        // type where the plain one is unsigned.
        putText(ds, DCM_RescaleIntercept, EVR_DS, "-1024");
        putText(ds, DCM_WindowCenter, EVR_DS, "40\\400\\10");
        // Two widths face three centers. Only complete pairs count, so the expected number of
        // windows is 2.
        putText(ds, DCM_WindowWidth, EVR_DS, "80\\2000");
    };
    MonoSpec lut;
    lut.extra = [](DcmDataset& ds) {
        DcmItem* item = addItem(ds, DCM_ModalityLUTSequence);
        // Eight entries of 10 bits from input 0. The largest entry, 1000, fits below 1024, and the
        // 10 becomes the default depth although the stored pixels have 12 bits.
        putUS(*item, DCM_LUTDescriptor, {8, 0, 10});
        putUS(*item, DCM_LUTData, {0, 100, 200, 300, 400, 500, 600, 1000});
        DcmItem* voi = addItem(ds, DCM_VOILUTSequence);
        putUS(*voi, DCM_LUTDescriptor, {4, 0, 8});
        putUS(*voi, DCM_LUTData, {0, 1, 2, 3});
        // This item stays empty and is still counted, so the expected number is 2: it is the
        // number of sequence items, not of usable tables.
        addItem(ds, DCM_VOILUTSequence);
    };
    MonoSpec small;
    small.stored = 8;
    // The high bit counts from 0, so it must be one less than the bits stored.
    small.highBit = 7;
    const Case cases[] = {
        {"plain 12 bits", MonoSpec{}, DiRepUint16, 12, 0, 0},
        {"8 bits stored", small, DiRepUint8, 8, 0, 0},
        {"rescaled, windows", rescaled, DiRepSint16, 12, 2, 0},
        // The LUT's bits become the default bits.
        {"modality LUT", lut, DiRepUint16, 10, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonoImage image(c.spec);
        ASSERT_EQ(DiStatusOk, image->getStatus());
        ASSERT_NE(nullptr, image->interData);
        EXPECT_EQ(c.representation, image->interData->representationCode());
        EXPECT_EQ(6u, image->interData->getCount());
        // The input pixels are gone once the transformed ones exist, leaving interData as the
        // pixels that rendering works from.
        EXPECT_EQ(nullptr, image->inputData);
        EXPECT_EQ(c.defaultBits, image->defaultBits);
        // Here 0 stands for the default depth, whereas renderFrameData refuses a depth of 0.
        // Negative values pass through unchanged, so -1 keeps its meaning as the pastel request.
        EXPECT_EQ(c.defaultBits, image->normaliseBits(0));
        EXPECT_EQ(-1, image->normaliseBits(-1));
        EXPECT_EQ(c.windows, image->windowCount);
        EXPECT_EQ(c.voiLuts, image->voiLutCount);
        EXPECT_EQ(image.get(), image->asMonochrome());
        EXPECT_EQ(image->overlays[0], image->overlaySet(0));
        EXPECT_EQ(nullptr, image->overlaySet(1));
        EXPECT_EQ(nullptr, image->overlaySet(2));
    }
    // Only the pixel module: no windows or VOI LUTs, and the planes stay
    // hidden.
    MonoImage pixelModule(rescaled, false, DiFlagPixelModuleOnly);
    EXPECT_EQ(0u, pixelModule->windowCount);
    // The dataset is the rescaled one from above, which gave a signed type. Unsigned pixels show
    // that slope and intercept were ignored too.
    EXPECT_EQ(DiRepUint16, pixelModule->interData->representationCode());
}

// An image whose inter-representation is then exchanged for one of the
// tests' choosing and checked again.
class ExchangedImage : public DiMonochrome2Image
{
public:
    using DiMonochrome2Image::DiMonochrome2Image;
    // Takes ownership of the new pixels and frees the old ones. The result of the repeated check
    // tells whether the image can still be used, and the status changes with it.
    bool exchange(DiMonoPixelBase* pixels)
    {
        delete interData;
        interData = pixels;
        return checkInterData(true);
    }
};

// Returns a new object that the caller owns. Without an array it still announces its count but has
// no values behind it, which must be reported as missing pixel data rather than as a wrong count.
DiMonoPixelBase* pixelsOf(Uint32 count, bool withArray = true)
{
    DiMonoPixelTemplate<Uint16>* pixels = new DiMonoPixelTemplate<Uint16>(count);
    if (withArray)
        *pixels->dataArrayAddress() = new Uint16[count]();
    return pixels;
}

// One surplus value passes silently and a larger surplus brings a warning, but even a single
// missing value is an error that stops rendering.
TEST(DiMonochromeImageTest, PixelCountShortOfTheFramesMakesTheImageUnusable)
{
    struct Case
    {
        Uint32 count;
        bool withArray;
        DiImageStatus status;
        std::string message;
    };
    // 3 columns x 2 rows x 2 frames = 12 values.
    const Case cases[] = {
        {12, true, DiStatusOk, ""},
        {13, true, DiStatusOk, ""}, // one padding value
        {18, true, DiStatusOk, "WARNING: computed (12) and stored (18) pixel count differ !\n"},
        {11, true, DiStatusBadValue, "ERROR: computed (12) and stored (11) pixel count differ !\n"},
        {6, true, DiStatusBadValue, "ERROR: computed (12) and stored (6) pixel count differ !\n"},
        {12, false, DiStatusNoPixelData, ""},
    };
    DiTestRendererScope renderer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        MonoSpec spec;
        spec.frames = "2";
        DiDocumentWrapper* doc = new DiDocumentWrapper(monoFile(spec), true);
        {
            ExchangedImage image(doc, DiStatusOk);
            ASSERT_EQ(DiStatusOk, image.getStatus());
            MessageLevel level(DiMsgErrors | DiMsgWarnings);
            // Starts after the image is built, so it holds only the messages of the exchange.
            CerrCapture capture;
            EXPECT_EQ(c.status == DiStatusOk, image.exchange(pixelsOf(c.count, c.withArray)));
            EXPECT_EQ(c.status, image.getStatus());
            EXPECT_EQ(c.message, capture.text());
            // A short image renders nothing: its last frame would be read
            // past the end.
            EXPECT_EQ(c.status == DiStatusOk, image.renderFrame(1, 8, 0) != nullptr);
        }
        // The test gives up its own reference last, after the block above has destroyed the image
        // that uses the document.
        DiRefCounted::release(doc);
    }
}

// Asks for the pixel data to be detached in both cases and checks that the image keeps it when an
// overlay plane lies in its unused high bits. The rendering afterwards shows that the plane can
// still be drawn either way.
TEST(DiMonochromeImageTest, PixelDataIsDetachedUnlessOverlayPlanesReadFromIt)
{
    struct Case
    {
        const char* name;
        bool embeddedPlane;
        bool detached;
    };
    for (const Case& c : {Case{"own overlay data", false, true}, Case{"plane in bit 12", true, false}}) {
        SCOPED_TRACE(c.name);
        MonoSpec spec;
        // 0x1000 sets bit 12 and leaves the 12 image bits at 0. Every pixel is therefore black by
        // itself, and a 255 at positions 0, 2 and 5 can come only from the overlay.
        spec.words = {0x1000, 0, 0x1000, 0, 0, 0x1000};
        spec.extra = [&c](DcmDataset& ds) {
            OverlayGroup g;
            g.rows = {2};
            g.columns = {3};
            if (c.embeddedPlane) {
                // Without data of its own the plane is read from bit 12 of the 16-bit pixel words.
                g.ownData = false;
                g.bitsAllocated = {16};
                g.bitPosition = {12};
            }
            putOverlayGroup(ds, 0x6000, g);
        };
        MonoImage image(spec, false, DiFlagDetachPixelData);
        MessageLevel level(DiMsgInfo);
        ASSERT_EQ(DiStatusOk, image->getStatus());
        ASSERT_NE(nullptr, image->overlays[0]);
        EXPECT_EQ(1u, image->overlays[0]->getCount());
        EXPECT_EQ(c.detached, image.doc()->search(DCM_PixelData) == nullptr);
        // The planes are visible and drawn at the top of the range.
        DiTestRendererScope renderer;
        const Uint8* out = static_cast<const Uint8*>(image->renderFrame(0, 8, 0));
        ASSERT_NE(nullptr, out);
        if (c.embeddedPlane) {
            const std::vector<Uint32> expected{255, 0, 255, 0, 0, 255};
            EXPECT_EQ(expected, renderedValues(out, 6, 1));
        } else {
            EXPECT_EQ(255, out[0]);
        }
    }
    // The info line, at the info level only.
    MessageLevel level(DiMsgInfo);
    // The capture must exist before the image, because the line is written during construction.
    CerrCapture capture;
    MonoImage image(MonoSpec{}, false, DiFlagDetachPixelData);
    EXPECT_NE(std::string::npos, capture.text().find("INFO: detach pixel data\n"));
}

// Checks which parts a copy shares and which it gets anew. Each copy is destroyed at the end of
// its round, so the reference counts start from 1 again for the next case.
TEST(DiMonochromeImageTest, FrameRangeCopiesShareOverlayPlanesAndLuts)
{
    DiTestRendererScope renderer;
    MonoSpec spec;
    spec.frames = "5";
    spec.extra = [](DcmDataset& ds) { putOverlayGroup(ds, 0x6000, OverlayGroup()); };
    MonoImage source(spec, true);
    ASSERT_EQ(DiStatusOk, source->getStatus());
    LutElements lut({256, 0, 12}, std::vector<Uint16>(256, 7));
    ASSERT_EQ(1, source->setPresentationLut(lut.data.get(), lut.descriptor.get(), lut.explanation.get()));
    // An arbitrary value to recognize in the copies, which must take over the window center.
    source->windowCenter = 7;
    struct Case
    {
        Uint32 first;
        Uint32 count;
        Uint32 frames;
        DiImageStatus status;
    };
    const Case cases[] = {
        {2, 3, 3, DiStatusOk},
        {0, 0, 5, DiStatusOk}, // 0: every frame from the first on
        {3, 10, 2, DiStatusOk}, // cut to the frames there are
        {9, 1, 0, DiStatusNoPixelData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        std::unique_ptr<DiImageBase> copy(source->copyFrames(c.first, c.count));
        ASSERT_NE(nullptr, copy);
        // The copy keeps the class of its source, so a MONOCHROME1 image does not turn into its
        // counterpart.
        EXPECT_NE(nullptr, dynamic_cast<DiMonochrome1Image*>(copy.get()));
        DiMonochromeImage* mono = copy->asMonochrome();
        EXPECT_EQ(c.status, mono->getStatus());
        EXPECT_EQ(c.frames, mono->numberOfFrames);
        // From frame 0 the source's set itself; else a set of the same
        // plane table that counts its frames from the offset.
        ASSERT_NE(nullptr, mono->overlays[0]);
        EXPECT_EQ(c.first == 0, source->overlays[0] == mono->overlays[0]);
        // From frame 0 the set itself has two holders and its plane table one. From a later frame
        // it is the other way round, since the copy's own set holds the table as well.
        EXPECT_EQ(c.first == 0 ? 2 : 1, source->overlays[0]->getReferenceCount());
        EXPECT_EQ(source->overlays[0]->planeTable, mono->overlays[0]->planeTable);
        EXPECT_EQ(c.first == 0 ? 1 : 2, source->overlays[0]->planeTable->getReferenceCount());
        // The offset is kept even when no frame is left, as for the start at frame 9.
        EXPECT_EQ(c.first, mono->overlays[0]->frameOffset);
        EXPECT_EQ(source->presentationLut, mono->presentationLut);
        EXPECT_EQ(7.0, mono->windowCenter);
        EXPECT_EQ(nullptr, mono->outputRepresentation);
        if (c.status != DiStatusOk)
            continue;
        EXPECT_EQ(c.frames * 6, mono->interData->getCount());
        // Frame 0 of the copy is frame `first` of the source: pixel values
        // first x 600 ... (the source's words count up in steps of 100).
        const Uint16* values = static_cast<const Uint16*>(mono->interData->dataArray());
        EXPECT_EQ(c.first * 600, values[0]);
        // For three frames from frame 2 the copy runs from 2 x 600 = 1200 to 5 x 600 - 100 = 2900,
        // the last of its 18 values.
        EXPECT_EQ((c.first + c.frames) * 600 - 100, values[c.frames * 6 - 1]);
        EXPECT_NE(nullptr, mono->renderFrame(c.frames - 1, 8, 0));
        // Frame numbers are counted within the copy. One past its end is refused even where the
        // source has more frames.
        EXPECT_EQ(nullptr, mono->renderFrame(c.frames, 8, 0));
    }
    // A monochrome copy holds all frames.
    std::unique_ptr<DiImageBase> all(source->copyAsMonochrome(0.3, 0.6, 0.1));
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(5u, all->getNumberOfFrames());
    // Deleting the copies left the source's LUT and overlays alive.
    all.reset();
    // A count of 1 leaves the source as the sole holder. It is reached only because the last copy
    // was reset just before.
    EXPECT_EQ(1, source->presentationLut->getReferenceCount());
    EXPECT_EQ(1, source->overlays[0]->getReferenceCount());
    EXPECT_EQ(1, source->overlays[0]->planeTable->getReferenceCount());
    EXPECT_NE(nullptr, source->renderFrame(4, 8, 0));
}

} // namespace
