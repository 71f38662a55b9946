/*
 * Checks that scaled, clipped, flipped and turned copies of an overlay set hold the right bits in
 * the right places. A fixture writes pseudo-random planes into a dataset and reads the source set
 * from it. Small bitmap functions work out the expected bits on strings of 0 and 1, apart from the
 * code under test, and the tests compare these with what planeBits reads from the copy. Later
 * tests copy copies, so that one packed image becomes the source of the next, and try planes off
 * the image, sizes beyond 16 bits and sets without planes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DiOverlayTestSupport.h"
#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "imaging/DiOverlaySet.h"

namespace {

// A plane of rows x columns at the 1-based origin with a bit pattern of
// its own (seeded), frames frames.
OverlayGroup patterned(Uint16 rows, Uint16 columns, Sint16 row, Sint16 column, int seed, int frames = 1)
{
    // The state must not be 0, as the shifts and xors would then yield 0 for ever. The lambda
    // holds x by reference, so each word continues the sequence where the last one stopped.
    Uint32 x = 2463534242u + static_cast<Uint32>(seed);
    return placedPlane(rows, columns, row, column, frames, [&x](std::size_t) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<Uint16>(x);
    });
}

// A document with the overlay groups 6000, 6002 ... and the set read from
// it.
struct OverlayFixture
{
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = nullptr;
    std::unique_ptr<DiOverlaySet> set;

    // The groups must be in the dataset before the set is made, because the set picks up its
    // planes on construction. Three groups would get the numbers 0x6000, 0x6002 and 0x6004.
    explicit OverlayFixture(const std::vector<OverlayGroup>& groups)
    {
        doc = overlayDocument(file, {});
        Uint16 group = 0x6000;
        for (const OverlayGroup& g : groups) {
            putOverlayGroup(*file->getDataset(), group, g);
            group += 2;
        }
        set.reset(new DiOverlaySet(doc, 16));
    }
    ~OverlayFixture()
    {
        // Members are destroyed only after this body has run, so without the reset the set would
        // go after the reference to doc is given up.
        set.reset();
        DiRefCounted::release(doc);
    }
};

// A bitmap of "0" and "1", rows of width characters.
struct Bitmap
{
    // bits must hold rows * columns characters, row after row, as at() checks nothing: with 10
    // columns, (2, 3) is character 23.
    Uint32 rows;
    Uint32 columns;
    std::string bits;
    char at(Uint32 r, Uint32 c) const { return bits[r * columns + c]; }
};

using Transform = std::function<Bitmap(const Bitmap&)>;

// Integer division finds the source pixel, so each is repeated fx times across and fy times down:
// with fx = 3, output columns 3, 4 and 5 all read source column 1.
Bitmap scaled(const Bitmap& b, Uint32 fx, Uint32 fy)
{
    Bitmap out{b.rows * fy, b.columns * fx, ""};
    for (Uint32 r = 0; r < out.rows; ++r)
        for (Uint32 c = 0; c < out.columns; ++c)
            out.bits += b.at(r / fy, c / fx);
    return out;
}

// Each output pixel reads its mirror image in the source: in a row of 10 columns flipped
// horizontally, column 0 reads column 9.
Bitmap flipped(const Bitmap& b, bool horizontal, bool vertical)
{
    Bitmap out{b.rows, b.columns, ""};
    for (Uint32 r = 0; r < b.rows; ++r)
        for (Uint32 c = 0; c < b.columns; ++c)
            out.bits += b.at(vertical ? b.rows - 1 - r : r, horizontal ? b.columns - 1 - c : c);
    return out;
}

// Clockwise by degrees: 90 takes source (y, x) to (x, rows - 1 - y).
Bitmap turned(const Bitmap& b, int degrees)
{
    if (degrees == 180)
        return flipped(b, true, true);
    // Angles other than the quarter turns leave the bitmap as it is, 0 included.
    if (degrees != 90 && degrees != 270)
        return b;
    // Rows and columns change places. For a source of 4 x 10 the result is 10 x 4, and its top
    // left pixel reads source (3, 0) at 90 degrees, the bottom left corner, but (0, 9) at 270, the
    // top right one.
    Bitmap out{b.columns, b.rows, ""};
    for (Uint32 r = 0; r < out.rows; ++r)
        for (Uint32 c = 0; c < out.columns; ++c)
            out.bits += degrees == 90 ? b.at(b.rows - 1 - c, r) : b.at(c, b.columns - 1 - r);
    return out;
}

// The size is the plane's own, not that of the packed frame it may lie in. The frame must be one
// the plane covers, or bits is too short for at().
Bitmap bitmapOf(DiOverlayBitPlane& plane, Uint32 frame)
{
    return Bitmap{plane.rows, plane.columns, planeBits(plane, frame)};
}

// Expected place of a plane, counted from 0: the plane written at row 21, column 6 has top 20 and
// left 5.
struct Placement
{
    Sint32 left;
    Sint32 top;
    Uint16 rows;
    Uint16 columns;
};

// Each case makes one copy of the same source set and checks the size of the set, the place of
// both planes, their packed layout and, frame by frame, their bits against the bitmap transform of
// the source.
TEST(DiOverlayCopiesTest, CopiedPlanesFollowTheirImage)
{
    // Two planes of different sizes and places (the set is as large as the
    // larger one) on an image of 100 columns x 50 rows, two frames each;
    // the first with ImageFrameOrigin 2 is on image frames 1 and 2.
    OverlayGroup first = patterned(4, 10, 21, 6, 1, 2);
    first.frameOrigin = {2};
    const std::vector<OverlayGroup> groups = {first, patterned(7, 30, 1, 41, 2, 2)};
    struct Case
    {
        const char* name;
        std::function<DiOverlaySet*(const DiOverlaySet*)> copy;
        Uint16 width;
        Uint16 height;
        Sint32 leftOffset;
        Sint32 topOffset;
        // One entry per plane, in the order of the groups; the transform in bits is applied to
        // both planes alike.
        Placement planes[2];
        Transform bits;
    };
    // Flips and turns mirror a plane within the image, not within the set. The first plane has
    // left 5, top 20 and 10 columns x 4 rows: flipped horizontally its left is 100 - 5 - 10 = 85,
    // vertically its top is 50 - 20 - 4 = 26. Turned by 90 its left is 50 - 20 - 4 = 26 and its
    // top the old left, 5; by 270 its left is the old top, 20, and its top 100 - 5 - 10 = 85.
    const Case cases[] = {
        {"scaled x2", [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayScaling{0, 0, 2.0, 2.0}); },
         60, 14, 0, 0, {{10, 40, 8, 20}, {80, 0, 14, 60}}, [](const Bitmap& b) { return scaled(b, 2, 2); }},
        {"scaled x3 by x1", [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayScaling{0, 0, 3.0, 1.0}); },
         90, 7, 0, 0, {{15, 20, 4, 30}, {120, 0, 7, 90}}, [](const Bitmap& b) { return scaled(b, 3, 1); }},
        {"clipped", [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayScaling{5, 3, 1.0, 1.0}); },
         30, 7, 5, 3, {{5, 20, 4, 10}, {40, 0, 7, 30}}, [](const Bitmap& b) { return b; }},
        // The clipping origin is scaled with the planes it is subtracted from.
        {"clipped and scaled x2 by x3",
         [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayScaling{5, -3, 2.0, 3.0}); }, 60, 21, 10,
         -9, {{10, 60, 12, 20}, {80, 0, 21, 60}}, [](const Bitmap& b) { return scaled(b, 2, 3); }},
        {"flipped horizontally",
         [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayFlipping{1, 0, 100, 50}); }, 30, 7, 0, 0,
         {{85, 20, 4, 10}, {30, 0, 7, 30}}, [](const Bitmap& b) { return flipped(b, true, false); }},
        {"flipped vertically",
         [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayFlipping{0, 1, 100, 50}); }, 30, 7, 0, 0,
         {{5, 26, 4, 10}, {40, 43, 7, 30}}, [](const Bitmap& b) { return flipped(b, false, true); }},
        {"flipped both ways",
         [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayFlipping{1, 1, 100, 50}); }, 30, 7, 0, 0,
         {{85, 26, 4, 10}, {30, 43, 7, 30}}, [](const Bitmap& b) { return flipped(b, true, true); }},
        {"not flipped", [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayFlipping{0, 0, 100, 50}); },
         30, 7, 0, 0, {{5, 20, 4, 10}, {40, 0, 7, 30}}, [](const Bitmap& b) { return b; }},
        // The turned image has 50 columns and 100 rows.
        {"turned 90", [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayRotation{90, 50, 100}); },
         7, 30, 0, 0, {{26, 5, 10, 4}, {43, 40, 30, 7}}, [](const Bitmap& b) { return turned(b, 90); }},
        {"turned 270", [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayRotation{270, 50, 100}); },
         7, 30, 0, 0, {{20, 85, 10, 4}, {0, 30, 30, 7}}, [](const Bitmap& b) { return turned(b, 270); }},
        {"turned 180", [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayRotation{180, 100, 50}); },
         30, 7, 0, 0, {{85, 26, 4, 10}, {30, 43, 7, 30}}, [](const Bitmap& b) { return turned(b, 180); }},
        // Another angle copies the packed image and leaves the planes.
        {"turned 45", [](const DiOverlaySet* s) { return new DiOverlaySet(s, DiOverlayRotation{45, 100, 50}); },
         30, 7, 0, 0, {{5, 20, 4, 10}, {40, 0, 7, 30}}, [](const Bitmap& b) { return b; }},
    };
    OverlayFixture source(groups);
    ASSERT_EQ(2u, source.set->getCount());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DiOverlaySet> copy(c.copy(source.set.get()));
        ASSERT_NE(nullptr, copy->planeTable);
        const DiOverlayPlaneTable& table = *copy->planeTable;
        ASSERT_EQ(2u, table.count);
        // A copy keeps the bits of all its planes in one buffer that belongs to the table.
        ASSERT_NE(nullptr, table.sharedData);
        EXPECT_EQ(c.width, copy->width);
        EXPECT_EQ(c.height, copy->height);
        EXPECT_EQ(2u, copy->frames);
        // Clipping moves only these offsets; the planes keep their places in the unclipped image.
        // With scaling, 5 and -3 become 5 * 2 = 10 and -3 * 3 = -9.
        EXPECT_EQ(c.leftOffset, copy->leftOffset);
        EXPECT_EQ(c.topOffset, copy->topOffset);
        EXPECT_EQ(1, copy->getReferenceCount());
        for (Uint32 i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            DiOverlayBitPlane& from = *source.set->planeTable->planes[i];
            DiOverlayBitPlane& to = *table.planes[i];
            EXPECT_EQ(c.planes[i].left, to.left);
            EXPECT_EQ(c.planes[i].top, to.top);
            EXPECT_EQ(c.planes[i].rows, to.rows);
            EXPECT_EQ(c.planes[i].columns, to.columns);
            // What stays.
            EXPECT_EQ(from.group, to.group);
            EXPECT_EQ(from.frames, to.frames);
            EXPECT_EQ(from.firstFrame, to.firstFrame);
            // In the packed image plane i is bit i of every 16-bit word, and all planes share the
            // frame size of the set. The 4 x 10 plane thus fills only a part of each unscaled
            // frame of 7 x 30, which is why its own size and the stored size differ.
            EXPECT_EQ(16, to.bitsAllocated);
            EXPECT_EQ(i, to.bitPosition);
            EXPECT_EQ(c.height, to.storedRows);
            EXPECT_EQ(c.width, to.storedColumns);
            EXPECT_EQ(table.sharedData, to.data);
            EXPECT_TRUE(to.isValid());
            // Every frame's bits, transformed.
            for (Uint32 f = from.firstFrame; f < from.firstFrame + from.frames; ++f) {
                const Bitmap want = c.bits(bitmapOf(from, f));
                const Bitmap got = bitmapOf(to, f);
                EXPECT_EQ(want.bits, got.bits) << "image frame " << f;
            }
        }
    }
}

// Chains of copies that cancel out must give back the source planes. A wrong offset or bit
// position in a packed image would show here, though a single copy from the file's own data may
// look right.
TEST(DiOverlayCopiesTest, CopiesOfCopiesTransformTheirPackedImage)
{
    // Both planes of the two sets in the same place with the same bits.
    auto expectSamePlanes = [](const DiOverlaySet& want, const DiOverlaySet& got) {
        // A failed ASSERT leaves only this lambda, not the test; it is here so that the loop does
        // not index planes that are missing.
        ASSERT_EQ(2u, got.getCount());
        for (Uint32 i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            DiOverlayBitPlane& a = *want.planeTable->planes[i];
            DiOverlayBitPlane& b = *got.planeTable->planes[i];
            EXPECT_EQ(a.left, b.left);
            EXPECT_EQ(a.top, b.top);
            EXPECT_EQ(a.rows, b.rows);
            EXPECT_EQ(a.columns, b.columns);
            EXPECT_EQ(planeBits(a, 0), planeBits(b, 0));
        }
    };
    OverlayFixture source({patterned(4, 10, 21, 6, 3), patterned(7, 30, 1, 41, 4)});
    std::unique_ptr<DiOverlaySet> once(new DiOverlaySet(source.set.get(), DiOverlayFlipping{1, 0, 100, 50}));
    std::unique_ptr<DiOverlaySet> twice(new DiOverlaySet(once.get(), DiOverlayFlipping{1, 0, 100, 50}));
    std::unique_ptr<DiOverlaySet> turned4(new DiOverlaySet(source.set.get(), DiOverlayRotation{90, 50, 100}));
    // Three more quarter turns complete the circle. The size passed is that of the image after the
    // turn, so it alternates. The first plane's (left, top) goes from (5, 20) to (26, 5), (85,
    // 26), (20, 85) and back to (5, 20).
    for (int i = 0; i < 3; ++i) {
        const Uint16 columns = i % 2 ? 50 : 100;
        const Uint16 rows = i % 2 ? 100 : 50;
        // The new copy is finished before reset deletes the old one it reads from.
        turned4.reset(new DiOverlaySet(turned4.get(), DiOverlayRotation{90, columns, rows}));
    }
    std::unique_ptr<DiOverlaySet> grown(new DiOverlaySet(source.set.get(), DiOverlayScaling{0, 0, 2.0, 2.0}));
    // Doubling repeats each pixel in a 2 x 2 block, so halving finds the original value whichever
    // pixel of the block it takes.
    std::unique_ptr<DiOverlaySet> back(new DiOverlaySet(grown.get(), DiOverlayScaling{0, 0, 0.5, 0.5}));
    for (const DiOverlaySet* copy : {twice.get(), turned4.get(), back.get()}) {
        EXPECT_EQ(30, copy->width);
        EXPECT_EQ(7, copy->height);
        expectSamePlanes(*source.set, *copy);
    }
    // The clipping area of a copy of a clipped copy lies in the clipped
    // image: its origin adds to the offsets the planes already have.
    std::unique_ptr<DiOverlaySet> clipped(new DiOverlaySet(source.set.get(), DiOverlayScaling{5, 3, 1.0, 1.0}));
    std::unique_ptr<DiOverlaySet> clippedScaled(new DiOverlaySet(clipped.get(), DiOverlayScaling{2, -1, 2.0, 3.0}));
    // The origins add up before the scaling: (5 + 2) * 2 = 14 and (3 - 1) * 3 = 6.
    EXPECT_EQ(14, clippedScaled->leftOffset);
    EXPECT_EQ(6, clippedScaled->topOffset);
    // A flipped copy scaled is the scaled copy flipped: the plane that does
    // not start at the corner of its packed frame moves with the scaling.
    std::unique_ptr<DiOverlaySet> flippedGrown(new DiOverlaySet(once.get(), DiOverlayScaling{0, 0, 2.0, 2.0}));
    // The flip needs the size of the grown image, 200 x 100. Both ways the first plane ends at
    // left 170: 85 * 2, or 200 - 10 - 20.
    std::unique_ptr<DiOverlaySet> grownFlipped(new DiOverlaySet(grown.get(), DiOverlayFlipping{1, 0, 200, 100}));
    ASSERT_EQ(2u, grownFlipped->getCount());
    expectSamePlanes(*grownFlipped, *flippedGrown);
}

TEST(DiOverlayCopiesTest, PlanesOutsideTheImageAndSizesThatCannotBeHad)
{
    MessageLevel level(DiMsgWarnings);
    {
        // Entirely left of the image: copied, but none of its bits.
        OverlayFixture source({patterned(4, 10, 1, -20, 5), patterned(3, 3, 1, 1, 6)});
        // Even a flip in neither direction packs the planes anew. The first one covers columns -21
        // to -12, so its 40 bits come out as 0, while its neighbour in the same buffer must keep
        // its own.
        std::unique_ptr<DiOverlaySet> copy(new DiOverlaySet(source.set.get(), DiOverlayFlipping{0, 0, 10, 10}));
        ASSERT_EQ(2u, copy->getCount());
        EXPECT_EQ(std::string(40, '0'), planeBits(*copy->planeTable->planes[0], 0));
        EXPECT_EQ(planeBits(*source.set->planeTable->planes[1], 0), planeBits(*copy->planeTable->planes[1], 0));
    }
    // An empty message marks a size that is accepted. Sizes are cut down to whole pixels, not
    // rounded: 7 * 0.1 = 0.7 gives 0 rows.
    struct Case
    {
        double x;
        double y;
        std::string message;
    };
    // A 30 x 7 set: 0.01 makes a width of 0, 2200 one of 66000 (which 16
    // bits would hold as 464).
    const Case cases[] = {
        {0.01, 1.0, "WARNING: overlay planes cannot be scaled to 0 x 7 pixels ... ignoring them !\n"},
        {1.0, 0.1, "WARNING: overlay planes cannot be scaled to 30 x 0 pixels ... ignoring them !\n"},
        {2200.0, 1.0, "WARNING: overlay planes cannot be scaled to 66000 x 7 pixels ... ignoring them !\n"},
        {2184.5, 1.0, ""},
    };
    OverlayFixture source({patterned(7, 30, 1, 1, 7)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // A new capture for each case, set up before the copy, since the warning is written while
        // the copy is constructed.
        CerrCapture capture;
        std::unique_ptr<DiOverlaySet> copy(new DiOverlaySet(source.set.get(), DiOverlayScaling{0, 0, c.x, c.y}));
        EXPECT_EQ(c.message, capture.text());
        // A refused size still leaves a table, only without planes, so callers can ask for the
        // count.
        ASSERT_NE(nullptr, copy->planeTable);
        EXPECT_EQ(c.message.empty() ? 1u : 0u, copy->getCount());
        if (c.message.empty()) {
            // 30 * 2184.5 is exactly 65535, the largest width 16 bits can hold.
            EXPECT_EQ(65535, copy->width);
        }
    }
    // A set without planes copies to an empty one, silently.
    OverlayFixture empty({});
    CerrCapture capture;
    // Factors of 0 bring no warning here, as there is no plane to lose.
    std::unique_ptr<DiOverlaySet> copy(new DiOverlaySet(empty.set.get(), DiOverlayScaling{0, 0, 0.0, 0.0}));
    std::unique_ptr<DiOverlaySet> turned(new DiOverlaySet(empty.set.get(), DiOverlayRotation{90, 4, 4}));
    EXPECT_EQ(0u, copy->getCount());
    EXPECT_EQ(0u, turned->getCount());
    EXPECT_EQ(nullptr, turned->planeTable->sharedData);
    EXPECT_EQ("", capture.text());
}

} // namespace
