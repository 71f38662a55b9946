// Overlay planes drawn into the rendered frame: every mode at every output
// depth with its levels, planes clipped at the edges of the output and
// moved by the set's offsets, frames, the order of planes and sets, modes
// that do not exist, and data shorter than the plane.  The masks of files
// written by pydicom are pydicom's overlay_array (fixtures/render_peer.py).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>

#include "DiRenderTestSupport.h"
#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "rendering/DiMonoRenderTemplate.h"
#include "tests/imaging/DiMonoTestSupport.h"
#include "tests/imaging/DiOverlayTestSupport.h"

namespace {

// The levels of a depth, from its largest value 2^bits - 1: what the
// renderer must draw, computed here from the definitions.
struct Levels
{
    std::int64_t top = 0, foreground = 0, threshold = 0, pivot = 0, fill = 0;
    int shift = 0;
};

Levels levelsFor(int bits, double foreground, double threshold, Uint16 fill)
{
    Levels l;
    l.top = bits >= 32 ? 0xFFFFFFFFll : (1ll << bits) - 1;
    const int typeBits = bits <= 8 ? 8 : (bits <= 16 ? 16 : 32);
    l.foreground = static_cast<std::int64_t>(std::trunc(foreground * static_cast<double>(l.top)));
    l.threshold = static_cast<std::int64_t>(std::trunc(threshold * static_cast<double>(l.top)));
    l.shift = typeBits / 2;
    l.pivot = l.top >> l.shift;
    l.fill = static_cast<std::int64_t>(fill) * l.top / 65535;
    return l;
}

std::int64_t drawn(std::int64_t v, bool marked, int mode, const Levels& l)
{
    switch (mode) {
    case DiOverlayReplace: return marked ? l.foreground : v;
    case DiOverlayThresholdReplace: return marked ? (v > l.threshold ? 1 : l.foreground) : v;
    case DiOverlayComplement: return marked ? (v > l.pivot ? 0 : l.top) : v;
    case DiOverlayRegionOfInterest: return marked ? v : v >> l.shift;
    case DiOverlayConstantFill: return marked ? l.fill : v;
    }
    return v;
}

const int Modes[] = {DiOverlayReplace, DiOverlayThresholdReplace, DiOverlayComplement, DiOverlayRegionOfInterest,
                     DiOverlayConstantFill};

void setMode(DiOverlaySet* set, int mode, double foreground, double threshold, Uint16 fill)
{
    for (Uint32 j = 0; j < set->getCount(); ++j) {
        DiOverlayBitPlane* plane = set->planeTable->planes[j];
        plane->mode = static_cast<DiOverlayMode>(mode);
        plane->foregroundDensity = foreground;
        plane->thresholdDensity = threshold;
        plane->fillValue = fill;
    }
}

// An image of the stored depth bits (8, 12, 16 or 32 bits stored) whose
// values render unchanged at that depth, with one overlay plane over all
// of its 4 x 4 pixels marking every other one.
DcmFileFormat* levelImage(int bits, const std::vector<std::int64_t>& values)
{
    ImageSpec spec;
    spec.bitsStored = static_cast<Uint16>(bits);
    spec.bitsAllocated = static_cast<Uint16>(bits <= 8 ? 8 : (bits <= 16 ? 16 : 32));
    spec.values = values;
    DcmFileFormat* file = buildImage(spec);
    OverlayGroup g;
    g.data = {0x5555};
    putOverlayGroup(*file->getDataset(), 0x6000, g);
    return file;
}

TEST(DiOverlayDrawingTest, EveryModeAtEveryDepthStaysWithinTheDepth)
{
    struct Density { double foreground, threshold; Uint16 fill; };
    const Density densities[] = {{1.0, 0.5, 65535}, {0.5, 1.0, 256}, {0.25, 0.0, 257}, {1.0, 0.25, 1000}};
    for (int bits : {8, 12, 16, 32}) {
        const std::int64_t top = bits >= 32 ? 0xFFFFFFFFll : (1ll << bits) - 1;
        // Values around every level of the depth, each marked (even
        // positions) and unmarked (odd ones).
        const std::vector<std::int64_t> values = {0, 0, 1, 1, 15, 15, 16, 16, top / 2, top / 2, top / 2 + 1,
                                                  top / 2 + 1, top >> (bits <= 8 ? 4 : bits <= 16 ? 8 : 16),
                                                  (top >> (bits <= 8 ? 4 : bits <= 16 ? 8 : 16)) + 1, top, top};
        RenderImage image(levelImage(bits, values));
        ASSERT_TRUE(image.ok()) << bits;
        RenderOptions o;
        o.bits = bits;
        const Rendered base = render(image, o);
        ASSERT_EQ(values, base.values) << bits;
        for (int mode : Modes) {
            for (const Density& d : densities) {
                setMode(image.overlaySet(), mode, d.foreground, d.threshold, d.fill);
                o.overlaySets = image.overlaySets();
                const Rendered r = render(image, o);
                const Levels l = levelsFor(bits, d.foreground, d.threshold, d.fill);
                for (size_t k = 0; k < values.size(); ++k) {
                    ASSERT_EQ(drawn(values[k], k % 2 == 0, mode, l), r.values[k])
                        << bits << " bits, mode " << mode << ", value " << values[k] << ", density " << d.foreground;
                    ASSERT_LE(r.values[k], top);
                }
            }
        }
    }
}

// The levels the renderer is known for, and for 12-bit output the ones of
// 12 bits (a printer given 12 bits must never receive more).
TEST(DiOverlayDrawingTest, LevelsOfTheDepth)
{
    struct Case { int bits; int mode; double density; Uint16 fill; std::int64_t value; std::int64_t drawnValue; };
    const Case cases[] = {
        {8, DiOverlayReplace, 0.5, 0, 0, 127},
        {12, DiOverlayReplace, 0.5, 0, 0, 2047},
        {16, DiOverlayReplace, 0.5, 0, 0, 32767},
        {32, DiOverlayReplace, 0.5, 0, 0, 2147483647},
        {8, DiOverlayReplace, 1.0, 0, 0, 255},
        {12, DiOverlayReplace, 1.0, 0, 0, 4095},
        {16, DiOverlayReplace, 1.0, 0, 0, 65535},
        {32, DiOverlayReplace, 1.0, 0, 0, 4294967295ll},
        // Densities beyond 0 .. 1 stay inside the depth.
        {12, DiOverlayReplace, 3.0, 0, 0, 4095},
        {12, DiOverlayReplace, -1.0, 0, 5, 0},
        {8, DiOverlayConstantFill, 0, 65535, 0, 255},
        {12, DiOverlayConstantFill, 0, 65535, 0, 4095},
        {16, DiOverlayConstantFill, 0, 65535, 0, 65535},
        {32, DiOverlayConstantFill, 0, 65535, 0, 4294967295ll},
        {8, DiOverlayConstantFill, 0, 256, 9, 0},
        {8, DiOverlayConstantFill, 0, 257, 9, 1},
        {8, DiOverlayComplement, 0, 0, 15, 255},
        {8, DiOverlayComplement, 0, 0, 16, 0},
        {12, DiOverlayComplement, 0, 0, 3, 4095},
        {8, DiOverlayRegionOfInterest, 0, 0, 200, 12},
        {12, DiOverlayRegionOfInterest, 0, 0, 4095, 15},
    };
    for (const Case& c : cases) {
        // Pixel 1 holds the value; the plane marks pixel 0 (the ROI case
        // darkens the unmarked pixel 1, the others change pixel 0 only).
        std::vector<std::int64_t> values(16, c.value);
        RenderImage image(levelImage(c.bits, values));
        setMode(image.overlaySet(), c.mode, c.density, 1.0, c.fill);
        RenderOptions o;
        o.bits = c.bits;
        o.overlaySets = image.overlaySets();
        const Rendered r = render(image, o);
        ASSERT_EQ(16u, r.values.size());
        const size_t k = c.mode == DiOverlayRegionOfInterest ? 1 : 0;
        EXPECT_EQ(c.drawnValue, r.values[k]) << c.bits << " bits, mode " << c.mode << ", value " << c.value;
    }
    // Threshold in 8 bits at density 0.5: level 127.
    std::vector<std::int64_t> values = {127, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    RenderImage image(levelImage(8, values));
    setMode(image.overlaySet(), DiOverlayThresholdReplace, 1.0, 0.5, 0);
    RenderOptions o;
    o.overlaySets = image.overlaySets();
    const Rendered r = render(image, o);
    EXPECT_EQ(255, r.values[0]);
    EXPECT_EQ(1, r.values[2]);
}

TEST(DiOverlayDrawingTest, ConstantFillThroughTheDisplayLut)
{
    TestDisplays displays(255);
    const std::vector<Uint16> d16 = TestDisplays::lutEntries(displays.gsdf(), 16);
    ASSERT_EQ(65536u, d16.size());
    for (Uint16 fill : {0, 1000, 40000, 65535}) {
        RenderImage image(levelImage(8, std::vector<std::int64_t>(16, 9)));
        setMode(image.overlaySet(), DiOverlayConstantFill, 1.0, 1.0, fill);
        RenderOptions o;
        o.overlaySets = image.overlaySets();
        o.displayFunction = displays.gsdf();
        EXPECT_EQ(d16[fill], render(image, o).values[0]) << fill;
        // No usable display LUT: the scaled fill value, and no message of
        // the overlay's own (the one line is the mapping's, whose display
        // LUT is missing too).
        MessageLevel level(DiMsgWarnings);
        CerrCapture capture;
        for (DiDisplayFunctionBase* f : {displays.withoutLuts(), displays.invalid()}) {
            o.displayFunction = f;
            EXPECT_EQ(fill / 257, render(image, o).values[0]) << fill;
        }
        EXPECT_EQ("WARNING: can't create display LUT ... ignoring display transformation !\n", capture.text());
    }
}

TEST(DiOverlayDrawingTest, UnknownModeIsReportedAndTheNextPlaneDrawn)
{
    ImageSpec spec;
    spec.bitsAllocated = 8;
    spec.bitsStored = 8;
    spec.values = std::vector<std::int64_t>(16, 9);
    DcmFileFormat* file = buildImage(spec);
    OverlayGroup g;
    g.data = {0xFFFF};
    putOverlayGroup(*file->getDataset(), 0x6000, g);
    putOverlayGroup(*file->getDataset(), 0x6002, g);
    RenderImage image(file);
    DiOverlaySet* set = image.overlaySet();
    ASSERT_EQ(2u, set->getCount());
    set->planeTable->planes[0]->mode = static_cast<DiOverlayMode>(6);
    set->planeTable->planes[1]->mode = DiOverlayReplace;
    RenderOptions o;
    o.overlaySets = image.overlaySets();
    {
        MessageLevel level(DiMsgWarnings);
        CerrCapture capture;
        const Rendered r = render(image, o);
        EXPECT_EQ("WARNING: unhandled overlay mode (6) !\n", capture.text());
        EXPECT_EQ(std::vector<std::int64_t>(16, 255), r.values);
    }
    MessageLevel level(0);
    CerrCapture capture;
    render(image, o);
    EXPECT_EQ("", capture.text());
}

// A plane whose data are shorter than its rows and columns need: the
// image library refuses it, and a plane made to pass all the same is drawn
// only as far as its data go, never read beyond them.
TEST(DiOverlayDrawingTest, DataShorterThanThePlaneAreNeverReadPast)
{
    ImageSpec spec;
    spec.rows = 16;
    spec.columns = 16;
    spec.bitsAllocated = 8;
    spec.bitsStored = 8;
    spec.values = std::vector<std::int64_t>(256, 9);
    DcmFileFormat* file = buildImage(spec);
    OverlayGroup g;
    g.rows = {16};
    g.columns = {16};
    g.data = {0xFFFF, 0xFFFF};
    putOverlayGroup(*file->getDataset(), 0x6000, g);
    RenderImage image(file);
    DiOverlaySet* set = image.overlaySet();
    ASSERT_EQ(0u, set->getCount()) << "the short plane is refused";

    // The same plane forced into a set: 32 bits of data for 256 pixels.
    DiOverlayBitPlane* plane = new DiOverlayBitPlane(image.document(), 0x6000, 8);
    EXPECT_FALSE(plane->isValid());
    EXPECT_EQ(2u, plane->dataLength);
    plane->valid = 1;
    plane->show();
    set->planeTable->planes[0] = plane;
    set->planeTable->count = 1;
    RenderOptions o;
    o.overlaySets = image.overlaySets();
    const Rendered r = render(image, o);
    for (size_t k = 0; k < r.values.size(); ++k)
        ASSERT_EQ(k < 32 ? 255 : 9, r.values[k]) << k;
}

// Overlays cover the whole frame, also the values past the pixels that
// exist, which the mapping left at 0.
TEST(DiOverlayDrawingTest, DrawnOverTheValuesPastThePixels)
{
    ImageSpec spec;
    spec.frames = 3;
    spec.values = std::vector<std::int64_t>(48, 4095);
    DcmFileFormat* file = buildImage(spec);
    OverlayGroup g;
    g.frames = "3";
    g.data = {0x00F0, 0x00F0, 0xF0F0};
    putOverlayGroup(*file->getDataset(), 0x6000, g);
    RenderImage image(file);
    const auto* whole = dynamic_cast<const DiMonoPixelTemplate<Uint16>*>(image.interRepresentation());
    ASSERT_NE(nullptr, whole);
    DiMonoFrameCopyTemplate<Uint16> forty(whole, 0, 40);
    DiMonoRenderTemplate<Uint16, Uint32, Uint8> out(nullptr, &forty, image.overlaySets(), nullptr, nullptr, nullptr, 0,
                                                    -1, 0, 255, 4, 4, 2, false);
    EXPECT_EQ(8u, out.count);
    const std::vector<std::int64_t> v = outputValues(out);
    const std::vector<std::int64_t> expected = {255, 255, 255, 255, 255, 255, 255, 255,
                                                0,   0,   0,   0,   255, 255, 255, 255};
    EXPECT_EQ(expected, v);
}

// ---- planes of files written by pydicom, against its overlay_array ----

struct PeerPlane
{
    std::string file;
    Uint16 group = 0;
    Uint32 frames = 0;
    int rows = 0, columns = 0, top = 0, left = 0, firstFrame = 0;
    std::string bits;
};

// The planes of overlays.txt, as pydicom reads them.
const std::vector<PeerPlane>& peerPlanes()
{
    static std::vector<PeerPlane> planes;
    if (!planes.empty())
        return planes;
    std::ifstream in(PeerFixtures::get().path("overlays.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        PeerPlane p;
        std::string group;
        fields >> p.file >> group >> p.frames >> p.rows >> p.columns >> p.top >> p.left >> p.firstFrame >> p.bits;
        p.group = static_cast<Uint16>(std::strtoul(group.c_str(), nullptr, 16));
        planes.push_back(p);
    }
    return planes;
}

const PeerPlane* peerPlane(const std::string& file, Uint16 group)
{
    for (const PeerPlane& p : peerPlanes())
        if (p.file == file && p.group == group)
            return &p;
    return nullptr;
}

// The output after the planes of one set are drawn over out, each plane's
// pixel found from the set's offsets and pydicom's origin and mask.
void drawExpected(std::vector<std::int64_t>& out, const std::string& file, const DiOverlaySet& set, int columns,
                  int rows, Uint32 frame, int mode, const Levels& levels, int& marks)
{
    for (Uint32 j = 0; j < set.getCount(); ++j) {
        const PeerPlane* p = peerPlane(file, set.planeTable->planes[j]->group);
        EXPECT_NE(nullptr, p);
        if (p == nullptr || frame < static_cast<Uint32>(p->firstFrame) || frame >= p->firstFrame + p->frames)
            continue;
        const size_t frameBits = static_cast<size_t>(p->rows) * p->columns;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                const int pr = y + set.topOffset - p->top;
                const int pc = x + set.leftOffset - p->left;
                if (pr < 0 || pr >= p->rows || pc < 0 || pc >= p->columns)
                    continue;
                const bool marked = p->bits.at((frame - p->firstFrame) * frameBits + pr * p->columns + pc) == '1';
                marks += marked;
                std::int64_t& v = out[static_cast<size_t>(y) * columns + x];
                v = drawn(v, marked, mode, levels);
            }
        }
    }
}

void checkOverlayFile(const std::string& file, Uint32 frames, Uint32 expectedPlanes)
{
    SCOPED_TRACE(file);
    RenderImage image(PeerFixtures::get().path(file));
    ASSERT_TRUE(image.ok());
    DiOverlaySet* set = image.overlaySet();
    ASSERT_EQ(expectedPlanes, set->getCount());
    // The same planes once more, moved: the output shows the image from
    // column 2 and from row -3 on.  They draw in another mode, so that they
    // show over set 0's.
    DiOverlaySet* moved = new DiOverlaySet(image.document(), image.bitsAllocated());
    moved->leftOffset = 2;
    moved->topOffset = -3;
    moved->showAllPlanes();
    int marks = 0;
    for (bool withMoved : {false, true}) {
        DiOverlaySet* const* sets = image.overlaySets(withMoved ? moved : nullptr);
        for (int bits : {8, 12, 16}) {
            for (Uint32 frame = 0; frame < frames; ++frame) {
                RenderOptions o;
                o.bits = bits;
                o.frame = frame;
                const Rendered base = render(image, o);
                for (int mode : Modes) {
                    const int movedMode = mode == DiOverlayReplace ? DiOverlayComplement : DiOverlayReplace;
                    setMode(set, mode, 0.75, 0.5, 30000);
                    setMode(moved, movedMode, 0.75, 0.5, 30000);
                    o.overlaySets = sets;
                    const Rendered r = render(image, o);
                    const Levels levels = levelsFor(bits, 0.75, 0.5, 30000);
                    std::vector<std::int64_t> want = base.values;
                    drawExpected(want, file, *set, image.columns(), image.rows(), frame, mode, levels, marks);
                    if (withMoved)
                        drawExpected(want, file, *moved, image.columns(), image.rows(), frame, movedMode, levels,
                                     marks);
                    ASSERT_EQ(want, r.values) << bits << " bits, frame " << frame << ", mode " << mode
                                              << (withMoved ? ", with the moved set" : "");
                }
            }
        }
    }
    EXPECT_GT(marks, 0);
    DiRefCounted::release(moved);
}

// A frame-range copy draws the planes of the source's frames it holds: frame
// k of copyFrames(first, n) is frame first + k of the source, overlays
// included, also for a plane that starts at a later frame (ImageFrameOrigin),
// for a copy of a copy and for the geometry of a copy.  Four frames of 4 x 4;
// the plane covers frames 2 and 3 with other bits in each.
TEST(DiOverlayDrawingTest, AFrameRangeCopyDrawsTheOverlaysOfItsFrames)
{
    registerMonoRenderer();
    MonoSpec spec;
    spec.rows = spec.columns = 4;
    spec.frames = "4";
    spec.extra = [](DcmDataset& ds) {
        OverlayGroup g = placedPlane(4, 4, 1, 1, 2, [](std::size_t i) { return Uint16(i == 0 ? 0x8421 : 0x0FF0); });
        g.frameOrigin = {3};
        putOverlayGroup(ds, 0x6000, g);
    };
    MonoImage source(spec);
    ASSERT_EQ(DiStatusOk, source->getStatus());
    ASSERT_EQ(1u, source->overlays[0]->getCount());
    auto frameOf = [](DiImageBase& image, Uint32 frame) {
        return renderedValues(image.renderFrame(frame, 8, 0), 16, 1);
    };
    // The plane shows: frames 2 and 3 are marked (255) where its bits are.
    const std::vector<Uint32> third = frameOf(*source, 2);
    EXPECT_EQ(255u, third[0]);
    EXPECT_NE(255u, third[1]);
    EXPECT_EQ(255u, frameOf(*source, 3)[4]);

    struct Case
    {
        const char* what;
        std::function<DiImageBase*(DiMonochromeImage&)> copy;
        // What frame k of the copy shows: frame first + k of reference
        // (the source itself when null).
        std::function<DiImageBase*(DiMonochromeImage&)> reference;
        Uint32 first;
        Uint32 frames;
    };
    const Case cases[] = {
        {"copyFrames(2, 2)", [](DiMonochromeImage& s) { return s.copyFrames(2, 2); }, nullptr, 2, 2},
        {"copyFrames(1, 3)", [](DiMonochromeImage& s) { return s.copyFrames(1, 3); }, nullptr, 1, 3},
        {"copyFrames(1, 0) of copyFrames(1, 3)",
         [](DiMonochromeImage& s) {
             std::unique_ptr<DiImageBase> once(s.copyFrames(1, 3));
             return once->copyFrames(1, 0);
         },
         nullptr, 2, 2},
        {"copyFlipped(1, 0) of copyFrames(2, 2)",
         [](DiMonochromeImage& s) {
             std::unique_ptr<DiImageBase> range(s.copyFrames(2, 2));
             return range->copyFlipped(1, 0);
         },
         [](DiMonochromeImage& s) { return s.copyFlipped(1, 0); }, 2, 2},
        {"copyFrames(2, 2) turned in place",
         [](DiMonochromeImage& s) {
             DiImageBase* range = s.copyFrames(2, 2);
             range->rotateInPlace(90);
             return range;
         },
         [](DiMonochromeImage& s) { return s.copyRotated(90); }, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<DiImageBase> copy(c.copy(*source));
        ASSERT_NE(nullptr, copy);
        ASSERT_EQ(DiStatusOk, copy->getStatus());
        ASSERT_EQ(c.frames, copy->getNumberOfFrames());
        std::unique_ptr<DiImageBase> made(c.reference ? c.reference(*source) : nullptr);
        DiImageBase& reference = made ? *made : *source;
        for (Uint32 k = 0; k < c.frames; ++k)
            EXPECT_EQ(frameOf(reference, c.first + k), frameOf(*copy, k)) << "frame " << k;
    }
}

TEST(DiOverlayDrawingPeerTest, PlanesInsideTheImageDrawnInOrder)
{
    REQUIRE_PEER_FIXTURE("overlays");
    checkOverlayFile("inside.dcm", 1, 2);
}

TEST(DiOverlayDrawingPeerTest, OriginAboveAndLeftOfTheImage)
{
    REQUIRE_PEER_FIXTURE("overlays");
    checkOverlayFile("negative_origin.dcm", 1, 1);
}

TEST(DiOverlayDrawingPeerTest, PlanesBeyondTheEdges)
{
    REQUIRE_PEER_FIXTURE("overlays");
    checkOverlayFile("edges.dcm", 1, 3);
}

TEST(DiOverlayDrawingPeerTest, FramesOfThePlane)
{
    REQUIRE_PEER_FIXTURE("overlays");
    checkOverlayFile("frames.dcm", 3, 1);
}

TEST(DiOverlayDrawingPeerTest, PlaneInThePixelData)
{
    REQUIRE_PEER_FIXTURE("overlays");
    checkOverlayFile("embedded.dcm", 1, 1);
}

} // namespace
