#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "DiOverlayTestSupport.h"
#include "imaging/DiOverlayBitPlane.h"

namespace {

const Uint16 Group = 0x6000;

TEST(DiOverlayBitPlaneTest, ReadsTheAttributesOfItsGroup)
{
    struct Case
    {
        const char* name;
        std::function<void(OverlayGroup&)> change;
        Uint16 imageBitsAllocated;
        int valid;
        Sint16 top, left;
        Uint32 frames;
        Uint16 firstFrame;
        DiOverlayMode mode;
        Uint16 bitsAllocated;
        int embedded;
        const char* warning; // expected message, "" for none
    };
    const Case cases[] = {
        {"origin 1 1", [](OverlayGroup&) {}, 16, 1, 0, 0, 1, 0, DiOverlayReplace, 1, 0, ""},
        {"one origin value", [](OverlayGroup& g) { g.origin = {5}; }, 16, 1, 4, -1, 1, 0, DiOverlayReplace, 1, 0,
         "WARNING: missing second value for 'OverlayOrigin' ... assuming 'Left' = 0 !\n"},
        {"negative origin", [](OverlayGroup& g) { g.origin = {-1, -6}; }, 16, 1, -2, -7, 1, 0, DiOverlayReplace, 1,
         0, ""},
        // The smallest origin stays far above and left of the image instead
        // of wrapping round to the far side.
        {"smallest origin", [](OverlayGroup& g) { g.origin = {-32768, -32768}; }, 16, 1, -32768, -32768, 1, 0,
         DiOverlayReplace, 1, 0, ""},
        {"type R", [](OverlayGroup& g) { g.type = "R"; }, 16, 1, 0, 0, 1, 0, DiOverlayRegionOfInterest, 1, 0, ""},
        {"type G", [](OverlayGroup& g) { g.type = "G"; }, 16, 1, 0, 0, 1, 0, DiOverlayReplace, 1, 0, ""},
        {"frame origin 3, two frames",
         [](OverlayGroup& g) {
             g.frames = "2";
             g.frameOrigin = {3};
             g.data = {0x1234, 0x5678};
         },
         16, 1, 0, 0, 2, 2, DiOverlayReplace, 1, 0, ""},
        {"frame origin 0", [](OverlayGroup& g) { g.frameOrigin = {0}; }, 16, 1, 0, 0, 1, 0, DiOverlayReplace, 1, 0,
         ""},
        {"no frames", [](OverlayGroup& g) { g.frames = "0"; }, 16, 1, 0, 0, 1, 0, DiOverlayReplace, 1, 0, ""},
        {"frames not a number", [](OverlayGroup& g) { g.frames = "x"; }, 16, 1, 0, 0, 1, 0, DiOverlayReplace, 1, 0,
         ""},
        {"no origin", [](OverlayGroup& g) { g.origin.clear(); }, 16, 0, -1, -1, 1, 0, DiOverlayReplace, 1, 0, ""},
        {"no rows", [](OverlayGroup& g) { g.rows.clear(); }, 16, 0, 0, 0, 1, 0, DiOverlayReplace, 1, 0, ""},
        {"no columns", [](OverlayGroup& g) { g.columns.clear(); }, 16, 0, 0, 0, 1, 0, DiOverlayReplace, 1, 0, ""},
        {"no bits allocated", [](OverlayGroup& g) { g.bitsAllocated.clear(); }, 16, 0, 0, 0, 1, 0,
         DiOverlayReplace, 0, 0, ""},
        {"no bit position", [](OverlayGroup& g) { g.bitPosition.clear(); }, 16, 0, 0, 0, 1, 0, DiOverlayReplace, 1,
         0, ""},
        // Embedded: the image's bits allocated win, and the plane starts
        // with the image's first frame whatever its frame origin says.
        {"embedded, bits allocated 8 in a 16-bit image",
         [](OverlayGroup& g) {
             g.ownData = false;
             g.bitsAllocated = {8};
             g.bitPosition = {12};
             g.frameOrigin = {2};
         },
         16, 1, 0, 0, 1, 0, DiOverlayReplace, 16, 1,
         "WARNING: invalid value for 'OverlayBitsAllocated' (8) ... assuming 16 !\n"},
        {"embedded, bits allocated 16",
         [](OverlayGroup& g) {
             g.ownData = false;
             g.bitsAllocated = {16};
             g.bitPosition = {12};
         },
         16, 1, 0, 0, 1, 0, DiOverlayReplace, 16, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayGroup g;
        g.label = "LBL";
        g.description = "a plane";
        c.change(g);
        DcmFileFormat* file = nullptr;
        DiDocumentWrapper* doc = overlayDocument(file, std::vector<Uint16>(16, 0x1000));
        putOverlayGroup(*file->getDataset(), Group, g);
        MessageLevel level(DiMsgWarnings);
        CerrCapture capture;
        DiOverlayBitPlane plane(doc, Group, c.imageBitsAllocated);
        EXPECT_EQ(c.warning, capture.text());
        EXPECT_EQ(c.valid, plane.valid);
        EXPECT_EQ(Group, plane.group);
        EXPECT_STREQ("LBL", plane.label.c_str());
        EXPECT_STREQ("a plane", plane.description.c_str());
        EXPECT_EQ(c.top, plane.top);
        EXPECT_EQ(c.left, plane.left);
        EXPECT_EQ(c.frames, plane.frames);
        EXPECT_EQ(c.firstFrame, plane.firstFrame);
        EXPECT_EQ(c.mode, plane.mode);
        EXPECT_EQ(c.mode, plane.defaultMode);
        EXPECT_EQ(c.bitsAllocated, plane.bitsAllocated);
        EXPECT_EQ(c.embedded, plane.embedded);
        EXPECT_EQ(0, plane.visible);
        EXPECT_DOUBLE_EQ(1.0, plane.foregroundDensity);
        EXPECT_DOUBLE_EQ(1.0, plane.thresholdDensity);
        EXPECT_EQ(0, plane.fillValue);
        if (c.valid) {
            EXPECT_EQ(4, plane.rows);
            EXPECT_EQ(4, plane.columns);
            EXPECT_EQ(4, plane.storedRows);
            EXPECT_EQ(4, plane.storedColumns);
            EXPECT_NE(nullptr, plane.data);
        }
        DiRefCounted::release(doc);
    }
}

// Every bit of every frame must lie inside the data; the plane is refused
// otherwise, its bits allocated must be 1 or more and its bit position
// below both bits allocated and 16.  The extent is computed in 64 bits.
TEST(DiOverlayBitPlaneTest, IsValidOnlyWhenEveryBitLiesInsideItsData)
{
    struct Case
    {
        const char* name;
        bool ownData;
        Uint16 imageBitsAllocated;
        Uint16 rows, columns;
        const char* frames;
        Uint16 bitsAllocated, bitPosition;
        Uint32 dataWords;
        int valid;
    };
    const Case cases[] = {
        {"4 x 4 bits in one word", true, 16, 4, 4, "1", 1, 0, 1, 1},
        {"two frames of 16 bits in one word", true, 16, 4, 4, "2", 1, 0, 1, 0},
        {"two frames of 16 bits in two words", true, 16, 4, 4, "2", 1, 0, 2, 1},
        {"15 bits in one word", true, 16, 3, 5, "1", 1, 0, 1, 1},
        {"20 bits in one word", true, 16, 4, 5, "1", 1, 0, 1, 0},
        {"bits allocated 0", true, 16, 4, 4, "1", 0, 0, 4, 0},
        {"bit position 1 of 1-bit pixels", true, 16, 4, 4, "1", 1, 1, 4, 0},
        {"no rows", true, 16, 0, 4, "1", 1, 0, 4, 0},
        {"no columns", true, 16, 4, 0, "1", 1, 0, 4, 0},
        // 2 x 2 pixels of 8 bits: the last bit is 3 x 8 + 7 = 31.
        {"8-bit pixels, bit 7, in two words", true, 16, 2, 2, "1", 8, 7, 2, 1},
        {"8-bit pixels, bit 7, in one word", true, 16, 2, 2, "1", 8, 7, 1, 0},
        {"embedded bit 12", false, 16, 4, 4, "1", 16, 12, 16, 1},
        {"embedded bit 15", false, 16, 4, 4, "1", 16, 15, 16, 1},
        {"embedded bit 16", false, 16, 4, 4, "1", 16, 16, 16, 0},
        {"embedded, pixel data one word short", false, 16, 4, 4, "1", 16, 12, 15, 0},
        {"embedded, two frames in one frame of pixels", false, 16, 4, 4, "2", 16, 12, 16, 0},
        {"embedded in 32-bit pixels, bit 15", false, 32, 4, 4, "1", 32, 15, 32, 1},
        {"embedded in 32-bit pixels, bit 16", false, 32, 4, 4, "1", 32, 16, 32, 0},
        {"embedded in an image of bits allocated 0", false, 0, 4, 4, "1", 16, 0, 16, 0},
        // 4097 frames of 256 x 256 16-bit pixels pass 2^32 bits by 2^20;
        // counted in 32 bits their last bit would seem to lie in the first
        // 2^20 bits, which 65536 words hold.
        {"last bit beyond 2^32", false, 16, 256, 256, "4097", 16, 12, 65536, 0},
        {"one such frame", false, 16, 256, 256, "1", 16, 12, 65536, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayGroup g;
        g.rows = {c.rows};
        g.columns = {c.columns};
        g.frames = c.frames;
        g.bitsAllocated = {c.bitsAllocated};
        g.bitPosition = {c.bitPosition};
        g.ownData = c.ownData;
        g.data.assign(c.ownData ? c.dataWords : 0, 0xAAAA);
        DcmFileFormat* file = nullptr;
        DiDocumentWrapper* doc =
            overlayDocument(file, std::vector<Uint16>(c.ownData ? 0 : c.dataWords, 0x5555));
        putOverlayGroup(*file->getDataset(), Group, g);
        DiOverlayBitPlane plane(doc, Group, c.imageBitsAllocated);
        EXPECT_EQ(c.valid, plane.valid);
        // The length goes with the data, whether the plane is valid or not.
        EXPECT_EQ(c.dataWords, plane.dataLength);
        EXPECT_EQ(plane.data != nullptr && plane.valid, plane.coversFrame(0));
        DiRefCounted::release(doc);
    }
    static_assert(sizeof(DiOverlayBitPlane::startBit) == 8 && sizeof(DiOverlayBitPlane::currentBit) == 8,
                  "bit indices are 64-bit");
}

// An OverlayData that cannot be had as words must not send the plane to
// the pixel data, whose bits are not the plane's.
TEST(DiOverlayBitPlaneTest, AnUnreadableOverlayDataIsNoEmbeddedPlane)
{
    OverlayGroup g;
    g.ownData = false;
    g.bitsAllocated = {16};
    g.bitPosition = {12};
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = overlayDocument(file, std::vector<Uint16>(16, 0xFFFF));
    putOverlayGroup(*file->getDataset(), Group, g);
    DcmElement* unknown = newElement(DcmTagId(Group, 0x3000), EVR_UN);
    const Uint8 bytes[] = {1, 2, 3, 4};
    unknown->putUint8Array(bytes, 4);
    file->getDataset()->insert(unknown, true);
    DiOverlayBitPlane plane(doc, Group, 16);
    EXPECT_EQ(0, plane.valid);
    EXPECT_EQ(0, plane.embedded);
    EXPECT_EQ(nullptr, plane.data);
    DiRefCounted::release(doc);
}

TEST(DiOverlayBitPlaneTest, TheCursorReadsTheBitsOfEachFrameAndNoFurther)
{
    // Two frames of 3 x 3 1-bit pixels, 18 bits: the second row of the
    // first frame is bits 3 to 5 of the first word, the second frame begins
    // at bit 9.
    OverlayGroup g;
    g.rows = {3};
    g.columns = {3};
    g.frames = "2";
    g.frameOrigin = {2};
    g.data = {0x8E38 | 0x0001, 0x0002};
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = overlayDocument(file, {});
    putOverlayGroup(*file->getDataset(), Group, g);
    DiOverlayBitPlane plane(doc, Group, 16);
    ASSERT_EQ(1, plane.valid);
    EXPECT_EQ(2u, plane.dataLength);

    // 0x8E39 = 1000 1110 0011 1001 (bit 15 .. 0); word 1 bit 1 is bit 17.
    EXPECT_EQ("", planeBits(plane, 0));
    EXPECT_EQ("100111000", planeBits(plane, 1));
    EXPECT_EQ(0u, plane.frameStartBit(1));
    EXPECT_EQ("111000101", planeBits(plane, 2));
    EXPECT_EQ(9u, plane.startBit);
    EXPECT_EQ(plane.data, plane.startWord);
    EXPECT_EQ("", planeBits(plane, 3));

    // A reader that strays beyond the data gets 0 bits, never memory past
    // the value.
    ASSERT_TRUE(plane.reset(2));
    plane.setStart(10, 0);
    EXPECT_EQ(nullptr, plane.currentWord);
    for (int i = 0; i < 64; ++i)
        EXPECT_FALSE(plane.getNextBit());
    DiRefCounted::release(doc);
}

TEST(DiOverlayBitPlaneTest, EmbeddedBitsAreOneWordPerPixel)
{
    OverlayGroup g;
    g.rows = {2};
    g.columns = {2};
    g.ownData = false;
    g.bitsAllocated = {16};
    g.bitPosition = {12};
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = overlayDocument(file, {0x1FFF, 0x0FFF, 0xEFFF, 0x1000});
    putOverlayGroup(*file->getDataset(), Group, g);
    DiOverlayBitPlane plane(doc, Group, 16);
    ASSERT_EQ(1, plane.valid);
    EXPECT_EQ(1, plane.embedded);
    EXPECT_EQ("1001", planeBits(plane, 0));
    plane.setStart(1, 1);
    EXPECT_EQ(plane.data + 3, plane.currentWord);
    DiRefCounted::release(doc);
}

TEST(DiOverlayBitPlaneTest, EdgesAreTheirPositiveSignedValue)
{
    struct Case
    {
        Sint16 top, left;
        Uint16 rows, columns;
        Sint32 offset;
        Uint16 bottom, right;
    };
    const Case cases[] = {
        {10, 10, 15, 15, 30, 0, 0},
        {10, 10, 15, 15, 5, 20, 20},
        {10, 10, 15, 15, 25, 0, 0},
        {-5, -4, 3, 4, 0, 0, 0},
        {-5, -4, 6, 6, 0, 1, 2},
        {0, 0, 7, 9, -3, 10, 12},
        // Beyond 16 bits the edge stays at the largest value rather than
        // wrap to a small one.
        {32767, 32767, 65535, 65535, 0, 65535, 65535},
        // Offsets at the ends of 32 bits: no overflow, a plane far from the
        // output is wholly beyond or wholly before it.
        {32767, 32767, 65535, 65535, -2147483647 - 1, 65535, 65535},
        {-32768, -32768, 1, 1, 2147483647, 0, 0},
    };
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = overlayDocument(file, {});
    DiOverlayBitPlane plane(doc, Group, 16);
    for (const Case& c : cases) {
        plane.top = c.top;
        plane.left = c.left;
        plane.rows = c.rows;
        plane.columns = c.columns;
        EXPECT_EQ(c.bottom, plane.bottomEdge(c.offset)) << c.top << "+" << c.rows << "-" << c.offset;
        EXPECT_EQ(c.right, plane.rightEdge(c.offset)) << c.left << "+" << c.columns << "-" << c.offset;
    }
    DiRefCounted::release(doc);
}

} // namespace
