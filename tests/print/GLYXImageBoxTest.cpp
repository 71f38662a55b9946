/*
 * Builds image box items in memory, reads them with GLYXImageBox or GLYXImageBoxList, and checks
 * the returned conditions, the texts kept and the attributes passed on for N-SET. buildBox makes
 * an item that reads without error, and the table tests then alter it to see which condition comes
 * back. References to presentation LUTs are resolved during the reading against the list handed
 * in, so a test whose boxes name a LUT fills that list with readLUTs first. The tests without such
 * references pass an empty list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "print/GLYXImageBox.h"
#include "print/GLYXPresentationLUT.h"
#include "GLYXPrintTestSupport.h"

using namespace printtest;

namespace {

const char* const LutA = "1.2.826.0.1.3680043.2.1143.17.10";
const char* const LutB = "1.2.826.0.1.3680043.2.1143.17.11";

// The presentation LUTs LutA (IDENTITY) and LutB (INVERSE).
void readLUTs(GLYXPresentationLUTList& luts)
{
    DcmDataset dataset;
    DcmItem& a = addItem(dataset, DCM_PresentationLUTContentSequence);
    putString(a, DCM_SOPInstanceUID, LutA);
    putString(a, DCM_PresentationLUTShape, "IDENTITY");
    DcmItem& b = addItem(dataset, DCM_PresentationLUTContentSequence);
    putString(b, DCM_SOPInstanceUID, LutB);
    putString(b, DCM_PresentationLUTShape, "INVERSE");
    // ASSERT_EQ can only stand in a function returning void, which is why the list is filled
    // through a parameter. A failure here leaves readLUTs but not the calling test, which goes on
    // with whatever the list holds.
    ASSERT_EQ(DC_Normal, luts.loadFromDataset(dataset));
}

// A complete image box item: position n, its image, and a reference to lut
// unless that is null.
void buildBox(DcmItem& box, Uint16 n, const char* lut = nullptr)
{
    // The position also ends the UIDs of the box and its image, so boxes can be told apart: n = 2
    // gives a box UID ending in 20.2 and an image UID ending in 30.2. Study and series UIDs are
    // the same for all positions.
    const std::string suffix = std::to_string(n);
    putString(box, DCM_SOPInstanceUID, ("1.2.826.0.1.3680043.2.1143.17.20." + suffix).c_str());
    putUint16Element(&box, DCM_ImageBoxPosition, n);
    DcmItem& image = addItem(box, DCM_ReferencedImageSequence);
    putString(image, DCM_RetrieveAETitle, "STORE_SCP");
    putString(image, DCM_ReferencedSOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
    putString(image, DCM_ReferencedSOPInstanceUID, ("1.2.826.0.1.3680043.2.1143.17.30." + suffix).c_str());
    putString(image, DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1143.17.31");
    putString(image, DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1143.17.32");
    putString(image, DCM_PatientID, "PAT-17");
    if (lut != nullptr)
        putString(addItem(box, DCM_ReferencedPresentationLUTSequence), DCM_ReferencedSOPInstanceUID, lut);
}

// The first referenced image of a box made by buildBox. The sequence has to be there still, since
// the result of the search is dereferenced at once.
DcmItem& imageOf(DcmItem& box)
{
    return *glyxFindSequence(box, DCM_ReferencedImageSequence)->getItem(0);
}

} // namespace

TEST(GLYXImageBox, ReadingOneBox)
{
    struct Case
    {
        const char* name;
        // Applied to a complete box at position 1 before it is read; that box has no LUT
        // reference, so the rows that need one add it themselves.
        std::function<void(DcmItem&)> change;
        DcmCondition expected;
    };
    const Case cases[] = {
        {"complete", [](DcmItem&) {}, DC_Normal},
        {"referenced LUT", [](DcmItem& b) {
             putString(addItem(b, DCM_ReferencedPresentationLUTSequence), DCM_ReferencedSOPInstanceUID, LutB);
         }, DC_Normal},
        {"LUT reference with an empty UID", [](DcmItem& b) {
             // An empty UID passes although no LUT of the list has it, whereas the unknown but
             // non-empty UID of the next row is refused.
             putString(addItem(b, DCM_ReferencedPresentationLUTSequence), DCM_ReferencedSOPInstanceUID, "");
         }, DC_Normal},
        {"unknown LUT", [](DcmItem& b) {
             putString(addItem(b, DCM_ReferencedPresentationLUTSequence), DCM_ReferencedSOPInstanceUID, "1.2.99");
         }, DC_IllegalCall},
        {"two LUT references", [](DcmItem& b) {
             // Both items name a LUT that is in the list, so it is their number that gets refused.
             // The condition shows it: DC_TagNotFound here, DC_IllegalCall for an unknown UID.
             putString(addItem(b, DCM_ReferencedPresentationLUTSequence), DCM_ReferencedSOPInstanceUID, LutA);
             putString(addItem(b, DCM_ReferencedPresentationLUTSequence), DCM_ReferencedSOPInstanceUID, LutA);
         }, DC_TagNotFound},
        // The image sequence ends the reading before the unknown LUT is seen.
        {"two referenced images", [](DcmItem& b) {
             // buildBox has already added one item, so this makes two. Were the LUT reference
             // looked at first, the row would give DC_IllegalCall.
             addItem(b, DCM_ReferencedImageSequence);
             putString(addItem(b, DCM_ReferencedPresentationLUTSequence), DCM_ReferencedSOPInstanceUID, "1.2.99");
         }, DC_TagNotFound},
        {"no referenced image", [](DcmItem& b) { delete b.remove(DCM_ReferencedImageSequence); }, DC_TagNotFound},
        {"image overlay box", [](DcmItem& b) { addItem(b, DCM_ReferencedImageOverlayBoxSequence); },
         DC_IllegalCall},
        {"no SOP instance UID", [](DcmItem& b) { delete b.remove(DCM_SOPInstanceUID); }, DC_TagNotFound},
        {"two positions", [](DcmItem& b) { putWords(b, DCM_ImageBoxPosition, {1, 2}); }, DC_TagNotFound},
        {"no retrieve AE title", [](DcmItem& b) { delete imageOf(b).remove(DCM_RetrieveAETitle); },
         DC_TagNotFound},
        {"two retrieve AE titles", [](DcmItem& b) { putString(imageOf(b), DCM_RetrieveAETitle, "A\\B"); },
         DC_Normal},
        {"two series UIDs", [](DcmItem& b) { putString(imageOf(b), DCM_SeriesInstanceUID, "1.2\\1.3"); },
         DC_TagNotFound},
        {"no referenced SOP class", [](DcmItem& b) { delete imageOf(b).remove(DCM_ReferencedSOPClassUID); },
         DC_TagNotFound},
        {"one frame", [](DcmItem& b) { putString(imageOf(b), DCM_ReferencedFrameNumber, "3"); }, DC_Normal},
        {"empty frame number", [](DcmItem& b) { putString(imageOf(b), DCM_ReferencedFrameNumber, ""); },
         DC_Normal},
        {"two frames", [](DcmItem& b) { putString(imageOf(b), DCM_ReferencedFrameNumber, "1\\2"); },
         DC_TagNotFound},
        {"no patient ID", [](DcmItem& b) { delete imageOf(b).remove(DCM_PatientID); }, DC_Normal},
        // Elements of another class or VR than the member's count as missing.
        {"position as SS", [](DcmItem& b) { putSigned(b, DCM_ImageBoxPosition, 1); }, DC_TagNotFound},
        {"SOP instance UID as LO", [](DcmItem& b) {
             // The same text that buildBox writes for position 1, so nothing but the value
             // representation can cause the refusal.
             putLongString(b, DCM_SOPInstanceUID, "1.2.826.0.1.3680043.2.1143.17.20.1");
         }, DC_TagNotFound},
        {"study UID as UN", [](DcmItem& b) {
             putBytes(imageOf(b), DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1143.17.31", EVR_UN);
         }, DC_TagNotFound},
        {"image sequence as UN", [](DcmItem& b) {
             // The sequence built by buildBox is taken out first, so that the UN element takes its
             // place under that tag.
             delete b.remove(DCM_ReferencedImageSequence);
             putBytes(b, DCM_ReferencedImageSequence, "xxxx", EVR_UN);
         }, DC_TagNotFound},
    };
    GLYXPresentationLUTList luts;
    readLUTs(luts);
    for (const Case& c : cases) {
        // Item and box are new for each row, so neither a change nor a half-finished reading
        // carries over to the next one.
        DcmItem item;
        buildBox(item, 1);
        c.change(item);
        GLYXImageBox box;
        EXPECT_EQ(c.expected, box.loadFromDataset(item, luts)) << c.name;
    }
}

TEST(GLYXImageBox, TextsOfABox)
{
    GLYXPresentationLUTList luts;
    readLUTs(luts);
    DcmItem item;
    // Position 2 and LutB explain the texts expected below: the UIDs of box and image end in 2,
    // and the LUT UID is the one referenced, not the first of the list.
    buildBox(item, 2, LutB);
    GLYXImageBox box;
    ASSERT_EQ(DC_Normal, box.loadFromDataset(item, luts));
    EXPECT_EQ("1.2.826.0.1.3680043.2.1143.17.20.2", text(box.sopInstanceUID()));
    EXPECT_EQ(LutB, text(box.referencedPresentationLUTUID()));
    const char* study = nullptr;
    const char* series = nullptr;
    const char* instance = nullptr;
    EXPECT_EQ(DC_Normal, box.referencedImageUIDs(study, series, instance));
    EXPECT_EQ("1.2.826.0.1.3680043.2.1143.17.31", text(study));
    EXPECT_EQ("1.2.826.0.1.3680043.2.1143.17.32", text(series));
    EXPECT_EQ("1.2.826.0.1.3680043.2.1143.17.30.2", text(instance));

    // A new box has no texts at all.
    GLYXImageBox empty;
    // Pointers that are not null beforehand prove that the call itself sets all three to null. A
    // box without an image still answers DC_Normal; only a bad index into a list is refused.
    study = series = instance = "stale";
    EXPECT_EQ(DC_Normal, empty.referencedImageUIDs(study, series, instance));
    EXPECT_EQ(nullptr, study);
    EXPECT_EQ(nullptr, series);
    EXPECT_EQ(nullptr, instance);
    EXPECT_EQ(nullptr, empty.sopInstanceUID());
    EXPECT_EQ(nullptr, empty.referencedPresentationLUTUID());
}

TEST(GLYXImageBox, SettingTheUIDThePrinterAssigned)
{
    // Four characters and sixty digits make 64, the longest UID that is accepted; uid65 adds one
    // more and is refused.
    const std::string uid64 = "1.2." + std::string(60, '7');
    struct Case
    {
        const char* name;
        const char* uid;
        DcmCondition expected;
        // The UID read back after the call. A refused UID must leave the former one in place, so
        // those rows expect the value from buildBox.
        std::string after;
    };
    const std::string old = "1.2.826.0.1.3680043.2.1143.17.20.1";
    // Named variables rather than temporaries, because the rows keep only the c_str() pointers and
    // these must stay valid until the loop ends.
    const std::string uid65 = uid64 + "8";
    const Case cases[] = {
        {"printer's UID", "1.2.840.99.1", DC_Normal, "1.2.840.99.1"},
        {"64 characters", uid64.c_str(), DC_Normal, uid64},
        {"65 characters", uid65.c_str(), DC_IllegalCall, old},
        {"empty", "", DC_IllegalCall, old},
        {"null", nullptr, DC_IllegalCall, old},
    };
    GLYXPresentationLUTList luts;
    DcmDataset dataset;
    buildBox(addItem(dataset, DCM_ImageBoxContentSequence), 1);
    for (const Case& c : cases) {
        // Read anew for each row, so that the UID from buildBox is in place again after a row that
        // replaced it.
        GLYXImageBoxList boxes;
        ASSERT_EQ(DC_Normal, boxes.loadFromDataset(dataset, luts));
        EXPECT_EQ(c.expected, boxes.setSOPInstanceUID(0, c.uid)) << c.name;
        EXPECT_EQ(c.after, text(boxes.sopInstanceUID(0))) << c.name;
        // The list holds one box, so index 1 is just past its end. The UID is acceptable, which
        // leaves the index as the reason for the refusal.
        EXPECT_EQ(DC_IllegalCall, boxes.setSOPInstanceUID(1, "1.2.3")) << c.name;
    }
}

TEST(GLYXImageBox, NSetAttributes)
{
    GLYXPresentationLUTList luts;
    {
        // Only the position has a value: one element.
        DcmItem item;
        buildBox(item, 3);
        GLYXImageBox box;
        ASSERT_EQ(DC_Normal, box.loadFromDataset(item, luts));
        DcmDataset dataset;
        EXPECT_EQ(DC_Normal, box.addNSetAttributes(dataset));
        // The SOP instance UID and the image reference were read too, but they are not among the
        // attributes passed on.
        EXPECT_EQ(std::vector<std::string>{"ImageBoxPosition"}, tagsOf(dataset));
        EXPECT_EQ(std::vector<Uint16>{3}, wordsOf(*elementOf(dataset, DCM_ImageBoxPosition)));
    }
    {
        DcmItem item;
        buildBox(item, 4);
        putString(item, DCM_Polarity, "REVERSE");
        putString(item, DCM_MagnificationType, "CUBIC");
        putString(item, DCM_ConfigurationInformation, "sharp");
        // Present but empty: it reads without error, yet SmoothingType is missing from the names
        // expected below.
        putString(item, DCM_SmoothingType, "");
        putString(item, DCM_RequestedImageSize, "120.5");
        putString(item, DCM_RequestedDecimateCropBehavior, "DECIMATE");
        GLYXImageBox box;
        ASSERT_EQ(DC_Normal, box.loadFromDataset(item, luts));
        DcmDataset dataset;
        putString(dataset, DCM_Polarity, "NORMAL"); // already there: kept
        EXPECT_EQ(DC_Normal, box.addNSetAttributes(dataset));
        // The names stand in ascending tag order, group 2010 before group 2020, not in the order
        // in which the values were put into the item.
        EXPECT_EQ((std::vector<std::string>{"MagnificationType", "ConfigurationInformation",
                                            "ImageBoxPosition", "Polarity", "RequestedImageSize",
                                            "RequestedDecimateCropBehavior"}),
                  tagsOf(dataset));
        EXPECT_EQ("NORMAL", textOf(dataset, DCM_Polarity));
        EXPECT_EQ("sharp", textOf(dataset, DCM_ConfigurationInformation));
        EXPECT_EQ("120.5", textOf(dataset, DCM_RequestedImageSize));
        EXPECT_EQ("DECIMATE", textOf(dataset, DCM_RequestedDecimateCropBehavior));
    }
    // With no boxes in the list, even index 0 is out of range.
    GLYXImageBoxList none;
    DcmDataset dataset;
    EXPECT_EQ(DC_IllegalCall, none.addNSetAttributes(0, dataset));
}

TEST(GLYXImageBoxList, ReadingKeepsEveryBox)
{
    GLYXPresentationLUTList luts;
    readLUTs(luts);
    DcmDataset dataset;
    DcmItem& first = addItem(dataset, DCM_ImageBoxContentSequence);
    buildBox(first, 1);
    // The first box fails with DC_TagNotFound, the second with DC_IllegalCall and the third is
    // complete. The list has to return the first failure, yet go on reading and keep all three.
    delete first.remove(DCM_ImageBoxPosition);
    buildBox(addItem(dataset, DCM_ImageBoxContentSequence), 2, "1.2.99"); // unknown LUT
    buildBox(addItem(dataset, DCM_ImageBoxContentSequence), 3, LutA);

    GLYXImageBoxList boxes;
    std::ostringstream log;
    // Set before the reading, which creates the boxes; the loop below expects each of them to
    // carry this stream, the failed ones included.
    boxes.setLogStream(&log);
    EXPECT_EQ(DC_TagNotFound, boxes.loadFromDataset(dataset, luts));
    ASSERT_EQ(3u, boxes.size());
    EXPECT_EQ("1.2.826.0.1.3680043.2.1143.17.20.3", text(boxes.sopInstanceUID(2)));
    EXPECT_EQ(LutA, text(boxes.referencedPresentationLUTUID(2)));
    EXPECT_EQ(nullptr, boxes.sopInstanceUID(3));
    EXPECT_EQ(nullptr, boxes.referencedPresentationLUTUID(3));
    EXPECT_EQ(nullptr, boxes.boxAt(3));
    for (Uint32 i = 0; i < 3; ++i)
        EXPECT_EQ(&log, boxes.boxAt(i)->getLogStream());

    const char* study = "stale";
    const char* series = "stale";
    const char* instance = "stale";
    EXPECT_EQ(DC_IllegalCall, boxes.referencedImageUIDs(3, study, series, instance));
    EXPECT_EQ(nullptr, study);
    // Box 1 failed on its LUT, but its image had been read by then, so the image UIDs are still
    // available.
    EXPECT_EQ(DC_Normal, boxes.referencedImageUIDs(1, study, series, instance));
    EXPECT_EQ("1.2.826.0.1.3680043.2.1143.17.30.2", text(instance));

    boxes.clear();
    EXPECT_EQ(0u, boxes.size());
    // Having no image boxes is no error: the reading succeeds and the list stays empty.
    DcmDataset without;
    EXPECT_EQ(DC_Normal, boxes.loadFromDataset(without, luts));
    sequenceOf(without, DCM_ImageBoxContentSequence);
    EXPECT_EQ(DC_Normal, boxes.loadFromDataset(without, luts));
    EXPECT_EQ(0u, boxes.size());
}

TEST(GLYXImageBoxList, CommonLUT)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> references; // one box per entry, null: none
        const char* defaultUID;
        const char* expected; // null: none
    };
    // A box without a reference counts as using the default LUT. With LutA and none, the default
    // LutA gives LutA, but the default LutB makes the boxes differ and gives null. An empty text
    // means that the boxes agree on having no LUT, which is not the same as null. Without boxes
    // the result is null whatever the default is.
    const Case cases[] = {
        {"no boxes", {}, LutA, nullptr},
        {"both the same", {LutB, LutB}, nullptr, LutB},
        {"one and the default", {LutA, nullptr}, LutA, LutA},
        {"one and another default", {LutA, nullptr}, LutB, nullptr},
        {"two different", {LutA, LutB}, LutA, nullptr},
        {"none, null default", {nullptr, nullptr}, nullptr, ""},
        {"none, a default", {nullptr, nullptr}, LutB, LutB},
    };
    GLYXPresentationLUTList luts;
    readLUTs(luts);
    for (const Case& c : cases) {
        DcmDataset dataset;
        Uint16 n = 0;
        for (const char* reference : c.references)
            buildBox(addItem(dataset, DCM_ImageBoxContentSequence), ++n, reference);
        GLYXImageBoxList boxes;
        ASSERT_EQ(DC_Normal, boxes.loadFromDataset(dataset, luts)) << c.name;
        EXPECT_EQ(text(c.expected), text(boxes.commonLUTUID(c.defaultUID))) << c.name;
    }
}
