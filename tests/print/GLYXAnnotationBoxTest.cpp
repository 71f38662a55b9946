/*
 * Checks how annotation boxes are read from a dataset and written back as the attributes of an
 * N-SET, singly and as a list. Items are built complete and then altered, so a case shows the
 * effect of one change. Reading fails when the position, the text or the SOP instance UID is
 * missing or unusable, but what could be read stays in the box and can still be written. The list
 * addresses its boxes by an index from 0 and lets their UIDs be cleared and assigned anew.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "print/GLYXAnnotationBox.h"
#include "GLYXPrintTestSupport.h"

using namespace printtest;

namespace {

// Fills in everything a box needs. The position is also the last component of the UID, so position
// 3 gives a UID ending in ".40.3", by which a test can recognise the box.
void buildAnnotation(DcmItem& item, Uint16 position, const char* textValue)
{
    putString(item, DCM_SOPInstanceUID, ("1.2.826.0.1.3680043.2.1143.17.40." + std::to_string(position)).c_str());
    putUint16Element(&item, DCM_AnnotationPosition, position);
    putString(item, DCM_TextString, textValue);
}

} // namespace

TEST(GLYXAnnotationBox, ReadingOneBox)
{
    struct Case
    {
        const char* name;
        std::function<void(DcmItem&)> change;
        DcmCondition expected;
    };
    // A backslash separates values in DICOM, so "a\\b" is two texts and counts as none. The
    // element that remove hands back belongs to the caller, hence the deletes.
    const Case cases[] = {
        {"complete", [](DcmItem&) {}, DC_Normal},
        {"no text", [](DcmItem& i) { delete i.remove(DCM_TextString); }, DC_TagNotFound},
        {"empty text", [](DcmItem& i) { putString(i, DCM_TextString, ""); }, DC_TagNotFound},
        {"two texts", [](DcmItem& i) { putString(i, DCM_TextString, "a\\b"); }, DC_TagNotFound},
        {"two positions", [](DcmItem& i) { putWords(i, DCM_AnnotationPosition, {1, 2}); }, DC_TagNotFound},
        {"no position", [](DcmItem& i) { delete i.remove(DCM_AnnotationPosition); }, DC_TagNotFound},
        {"no SOP instance UID", [](DcmItem& i) { delete i.remove(DCM_SOPInstanceUID); }, DC_TagNotFound},
        // Elements of another class or VR than the member's count as missing.
        {"text as OB", [](DcmItem& i) { putBytes(i, DCM_TextString, "Left knee"); }, DC_TagNotFound},
        {"position as SS", [](DcmItem& i) { putSigned(i, DCM_AnnotationPosition, 1); }, DC_TagNotFound},
    };
    for (const Case& c : cases) {
        // A new item in each round, so the changes do not add up.
        DcmItem item;
        buildAnnotation(item, 1, "Left knee");
        c.change(item);
        GLYXAnnotationBox box;
        EXPECT_EQ(c.expected, box.loadFromDataset(item)) << c.name;
    }
}

TEST(GLYXAnnotationBox, NSetAttributesArePositionAndText)
{
    struct Case
    {
        const char* textValue; // null: none
        std::string written;
    };
    const Case cases[] = {{"Left knee", "Left knee"}, {nullptr, ""}};
    for (const Case& c : cases) {
        DcmItem item;
        buildAnnotation(item, 2, "x");
        // Takes the placeholder out, so that the null case really has no text element.
        delete item.remove(DCM_TextString);
        if (c.textValue != nullptr)
            putString(item, DCM_TextString, c.textValue);
        GLYXAnnotationBox box;
        // The result is not checked, because the case without a text gives DC_TagNotFound here.
        // The position is kept all the same, as the checks below show.
        box.loadFromDataset(item);
        DcmDataset dataset;
        EXPECT_EQ(DC_Normal, box.addNSetAttributes(dataset));
        // The text goes whatever its value; the UID addresses the N-SET.
        EXPECT_EQ((std::vector<std::string>{"AnnotationPosition", "TextString"}), tagsOf(dataset));
        // The position was read before the writing and comes back as the single value 2.
        EXPECT_EQ(std::vector<Uint16>{2}, wordsOf(*elementOf(dataset, DCM_AnnotationPosition)));
        EXPECT_EQ(c.written, textOf(dataset, DCM_TextString));
    }
}

TEST(GLYXAnnotationBoxList, ReadingAndTheUIDsThePrinterAssigns)
{
    DcmDataset dataset;
    buildAnnotation(addItem(dataset, DCM_AnnotationContentSequence), 1, "one");
    buildAnnotation(addItem(dataset, DCM_AnnotationContentSequence), 2, "");
    buildAnnotation(addItem(dataset, DCM_AnnotationContentSequence), 3, "three");

    GLYXAnnotationBoxList boxes;
    // The second box fails and stays.
    EXPECT_EQ(DC_TagNotFound, boxes.loadFromDataset(dataset));
    // All three boxes are in the list, although the empty text of the second made the loading
    // report an error.
    ASSERT_EQ(3u, boxes.size());
    // Index 2 is the third box, built with position 3.
    EXPECT_EQ("1.2.826.0.1.3680043.2.1143.17.40.3", text(boxes.sopInstanceUID(2)));
    EXPECT_EQ(nullptr, boxes.boxAt(3));
    // The boxes write to the same log stream as the list that holds them.
    EXPECT_EQ(boxes.getLogStream(), boxes.boxAt(0)->getLogStream());

    boxes.clearSOPInstanceUIDs();
    for (Uint32 i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, boxes.sopInstanceUID(i)) << i;

    // "1.2." and 60 digits make 64 characters, the longest UID that DICOM allows; one digit more
    // must be refused.
    const std::string uid64 = "1.2." + std::string(60, '5');
    const std::string uid65 = uid64 + "5";
    struct Case
    {
        const char* uid;
        DcmCondition expected;
        std::string after;
    };
    // The rows run in order on the same box and build on each other: the refused UID of 65
    // characters leaves the one set by the row before. An empty string and null both clear the UID
    // and count as success.
    const Case cases[] = {
        {"1.2.840.99.7", DC_Normal, "1.2.840.99.7"},
        {uid64.c_str(), DC_Normal, uid64},
        {uid65.c_str(), DC_IllegalCall, uid64}, // refused: the last UID stays
        {"", DC_Normal, "<null>"},
        {"1.2.840.99.8", DC_Normal, "1.2.840.99.8"},
        {nullptr, DC_Normal, "<null>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, boxes.setSOPInstanceUID(1, c.uid)) << text(c.uid);
        EXPECT_EQ(c.after, text(boxes.sopInstanceUID(1))) << text(c.uid);
    }
    // With three boxes the valid indices are 0 to 2.
    EXPECT_EQ(DC_IllegalCall, boxes.setSOPInstanceUID(3, "1.2.3"));
    DcmDataset nset;
    EXPECT_EQ(DC_IllegalCall, boxes.addNSetAttributes(3, nset));
    EXPECT_EQ(DC_Normal, boxes.addNSetAttributes(2, nset));
    EXPECT_EQ("three", textOf(nset, DCM_TextString));

    boxes.clear();
    EXPECT_EQ(0u, boxes.size());
    DcmDataset without;
    // A dataset without the sequence is no error and gives an empty list.
    EXPECT_EQ(DC_Normal, boxes.loadFromDataset(without));
    EXPECT_EQ(0u, boxes.size());
}
