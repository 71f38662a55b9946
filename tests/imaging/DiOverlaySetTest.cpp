/*
 * Tests how an overlay set collects its planes from a document: which groups are accepted, in
 * which slots they land and what size the set takes from them. Each test writes overlay groups
 * into a dataset first and constructs the set afterwards, then looks at the plane table behind it.
 * Further tests cover planes embedded in the pixel data, sets with no document or no planes, the
 * table's life beyond its set, and the limits on its capacity.
 */
#include <gtest/gtest.h>

#include "DiOverlayTestSupport.h"
#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "imaging/DiOverlaySet.h"

namespace {

// A plane of rows x columns in group, with its own data or embedded.
OverlayGroup plane(Uint16 rows, Uint16 columns, const char* frames, bool ownData = true)
{
    OverlayGroup g;
    g.rows = {rows};
    g.columns = {columns};
    g.frames = frames;
    g.ownData = ownData;
    if (ownData) {
        // 64 words are 1024 bits, enough for each plane made here with its own data, even the 32 x
        // 32 one before its data are cut.
        g.data.assign(64, 0xFFFF);
    } else {
        // Without own data the plane is bit 12 of the image's 16-bit pixels, the one bit that is
        // set in the pixel value 0x1000 of these documents.
        g.bitsAllocated = {16};
        g.bitPosition = {12};
    }
    return g;
}

TEST(DiOverlaySetTest, ValidPlanesArePackedIntoSlotsInGroupOrder)
{
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = overlayDocument(file, std::vector<Uint16>(64, 0x1000));
    DcmDataset& ds = *file->getDataset();
    putOverlayGroup(ds, 0x6000, plane(4, 6, "1"));
    putOverlayGroup(ds, 0x6004, plane(5, 3, "3"));
    OverlayGroup incomplete = plane(8, 8, "1");
    incomplete.bitPosition.clear();
    putOverlayGroup(ds, 0x6006, incomplete);
    // Declares more bits than its data hold.
    OverlayGroup tooLarge = plane(32, 32, "1");
    // 8 words hold 128 bits, but 32 x 32 needs 1024, so the plane must be left out.
    tooLarge.data.assign(8, 0);
    putOverlayGroup(ds, 0x6008, tooLarge);
    // The last group that counts: 0x6000 + 2 * 15.
    putOverlayGroup(ds, 0x601E, plane(2, 2, "1"));
    // Not an overlay group of an image: 6020 lies beyond the sixteen.
    putOverlayGroup(ds, 0x6020, plane(9, 9, "9"));

    DiOverlaySet set(doc, 16);
    ASSERT_NE(nullptr, set.planeTable);
    const DiOverlayPlaneTable& table = *set.planeTable;
    // Refused and absent groups leave no gap: 0x6004 takes slot 1 and 0x601E slot 2, so a slot
    // number does not tell the group.
    ASSERT_EQ(3u, table.count);
    EXPECT_EQ(16u, table.capacity);
    // Planes read from a document have no common packed buffer; that comes with a transformed
    // copy.
    EXPECT_EQ(nullptr, table.sharedData);
    EXPECT_EQ(0x6000, table.planes[0]->group);
    EXPECT_EQ(0x6004, table.planes[1]->group);
    EXPECT_EQ(0x601E, table.planes[2]->group);
    for (Uint32 i = 3; i < table.capacity; ++i)
        EXPECT_EQ(nullptr, table.planes[i]) << i;
    // Each measure is a maximum of its own over the accepted planes: the width 6 is from group
    // 0x6000, the height 5 and the 3 frames from 0x6004. Had 0x6006 or 0x6020 been counted, these
    // would be larger.
    EXPECT_EQ(6, set.width);
    EXPECT_EQ(5, set.height);
    EXPECT_EQ(3u, set.frames);
    EXPECT_EQ(0, set.leftOffset);
    EXPECT_EQ(0, set.topOffset);
    EXPECT_EQ(0, set.detached);
    EXPECT_FALSE(set.hasEmbeddedPlane());

    // Planes come hidden; showing them all answers 1.
    for (Uint32 i = 0; i < table.count; ++i)
        EXPECT_FALSE(table.planes[i]->isVisible());
    EXPECT_EQ(1, set.showAllPlanes());
    for (Uint32 i = 0; i < table.count; ++i)
        EXPECT_TRUE(table.planes[i]->isVisible());

    // A slot without a plane, or beyond the table, is not accepted.
    EXPECT_FALSE(set.addPlane(5, true));
    EXPECT_FALSE(set.addPlane(99, true));
    DiRefCounted::release(doc);
}

TEST(DiOverlaySetTest, AnEmbeddedPlaneIsReported)
{
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = overlayDocument(file, std::vector<Uint16>(16, 0x1000));
    putOverlayGroup(*file->getDataset(), 0x6000, plane(2, 2, "1"));
    putOverlayGroup(*file->getDataset(), 0x6002, plane(4, 4, "1", false));
    DiOverlaySet set(doc, 16);
    ASSERT_EQ(2u, set.getCount());
    EXPECT_FALSE(set.planeTable->planes[0]->isEmbedded());
    EXPECT_TRUE(set.planeTable->planes[1]->isEmbedded());
    // One embedded plane is enough, even if it is not the first.
    EXPECT_TRUE(set.hasEmbeddedPlane());
    DiRefCounted::release(doc);
}

// Having no document and having one without overlays are told apart by detached alone; both sets
// have no planes and answer 2 when asked to show them.
TEST(DiOverlaySetTest, WithoutADocumentOrPlanesTheSetIsEmpty)
{
    DiOverlaySet detached(nullptr, 16);
    EXPECT_EQ(1, detached.detached);
    EXPECT_EQ(0u, detached.getCount());
    EXPECT_EQ(2, detached.showAllPlanes());
    EXPECT_FALSE(detached.hasEmbeddedPlane());

    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = overlayDocument(file, {});
    DiOverlaySet none(doc, 16);
    EXPECT_EQ(0, none.detached);
    ASSERT_NE(nullptr, none.planeTable);
    EXPECT_EQ(0u, none.planeTable->count);
    EXPECT_EQ(2, none.showAllPlanes());
    EXPECT_EQ(0, none.width);
    EXPECT_EQ(0u, none.frames);
    DiRefCounted::release(doc);
}

// A table shared with a copy outlives the set that read it, planes and all.
TEST(DiOverlaySetTest, ThePlaneTableIsSharedByReference)
{
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = overlayDocument(file, {});
    putOverlayGroup(*file->getDataset(), 0x6000, plane(4, 4, "1"));
    DiOverlaySet* set = new DiOverlaySet(doc, 16);
    DiOverlayPlaneTable* table = set->planeTable;
    // This reference must be taken before the set is released, or the table would go with it.
    table->addReference();
    DiRefCounted::release(set);
    ASSERT_EQ(1u, table->count);
    EXPECT_EQ("1111111111111111", planeBits(*table->planes[0], 0));
    // Only the test's own reference is left, so the release below frees the table.
    EXPECT_EQ(1, table->getReferenceCount());
    DiRefCounted::release(table);
    DiRefCounted::release(doc);
}

// Requests are clamped, not refused: 0 becomes 1 and 17 becomes 16. Slots start out null, and
// asking for the one just past the end gives null as well.
TEST(DiOverlayPlaneTableTest, CapacityIsOneToSixteen)
{
    const Uint32 asked[] = {0, 1, 7, 16, 17, 1000};
    const Uint32 got[] = {1, 1, 7, 16, 16, 16};
    for (size_t i = 0; i < sizeof(asked) / sizeof(asked[0]); ++i) {
        DiOverlayPlaneTable table(asked[i]);
        EXPECT_EQ(got[i], table.capacity) << asked[i];
        EXPECT_EQ(0u, table.count);
        for (Uint32 s = 0; s < table.capacity; ++s)
            EXPECT_EQ(nullptr, table.planes[s]);
        EXPECT_EQ(nullptr, table.getPlane(table.capacity));
    }
}

} // namespace
