// Deep copies of data-model objects: every element class, items, sequences,
// data sets, files and pixel sequences.  A copy must own everything it holds:
// changing or deleting either side never shows on the other.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmDirectoryRecord.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmMetaInfo.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmPixelData.h"
#include "datamodel/DcmPixelSequence.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmContainerTestSupport.h"
#include "DcmTestSupport.h"
#include "DcmValueTestSupport.h"

namespace {

// An element made by the element factory, as a reader would make it.
DcmElement* makeElement(const DcmTagId& id, DcmVRCode vr, const char* text)
{
    // Failures in here are reported with EXPECT, since gtest's ASSERT macros return without a
    // value and so compile only in void functions. The pointer starts as null, so a factory that
    // sets nothing hands null to the caller.
    DcmElement* element = nullptr;
    EXPECT_EQ(DC_Normal, dcmCreateElement(element, DcmTag(id, DcmValueRepresentation(vr)), 0));
    if (element != nullptr && text != nullptr) {
        EXPECT_EQ(DC_Normal, element->putString(text)) << text;
    }
    return element;
}

// The elements pass to the item through insert, and the item passes to the caller, who must delete
// it or put it into a sequence.
DcmItem* makeItem(const std::vector<DcmElement*>& elements)
{
    DcmItem* item = new DcmItem;
    for (DcmElement* e : elements)
        EXPECT_EQ(DC_Normal, item->insert(e));
    return item;
}

// Items are appended in the order given, so index 1 of the result is the second item of the list.
// Ownership runs as in makeItem, which lets whole trees be written as one nested expression.
DcmSequenceOfItems* makeSequence(const DcmTagId& id, const std::vector<DcmItem*>& items)
{
    DcmSequenceOfItems* sq = new DcmSequenceOfItems(DcmTag(id, DcmValueRepresentation(EVR_SQ)), 0);
    for (DcmItem* i : items)
        EXPECT_EQ(DC_Normal, sq->append(i));
    return sq;
}

// Every object of a tree, the root included.
void collect(DcmObject* object, std::set<const DcmObject*>& out)
{
    // The object is noted before its children are visited. A leaf ends the descent; for a
    // container, nextInContainer(nullptr) gives the first child and passing a child gives the one
    // after it, until null.
    out.insert(object);
    if (object->isLeafNode())
        return;
    for (DcmObject* child = object->nextInContainer(nullptr); child != nullptr;
         child = object->nextInContainer(child))
        collect(child, out);
}

// Equality of two objects is judged by their encoded bytes, which takes in a whole tree at once.
// The default syntax is an explicit one, so the VR is part of the bytes and a copy with the wrong
// VR would differ.
std::vector<Uint8> encoded(DcmObject& object, DcmTransferSyntaxId syntax = TS_LittleEndianExplicit)
{
    DcmCondition result = DC_Normal;
    std::vector<Uint8> bytes = writeObject(object, syntax, &result);
    EXPECT_EQ(DC_Normal, result);
    return bytes;
}

} // namespace

// One row per element class the factory makes: a value, and a second value
// put into the copy to show that the two do not share it.
TEST(DcmCopy, EveryElementClassCopiesDeepAndIndependently)
{
    // The second value must encode differently from the first, or the row could not show
    // independence. A backslash separates values, so some rows also change the length: FL goes
    // from two floats, 8 bytes, to one of 4.
    struct Case { DcmTagId tag; DcmVRCode vr; const char* first; const char* second; };
    const Case cases[] = {
        {DCM_ScheduledStationAETitle, EVR_AE, "CT1", "MR2"},
        {DcmTagId(0x0010, 0x1010), EVR_AS, "045Y", "046Y"},
        {DcmTagId(0x0028, 0x0009), EVR_AT, "(0018,1063)\\(0018,1065)", "(0020,0013)"},
        {DCM_Modality, EVR_CS, "MR", "CT"},
        {DCM_ScheduledProcedureStepStartDate, EVR_DA, "20000310", "20000311"},
        {DCM_PatientsWeight, EVR_DS, "72.5", "80"},
        {DcmTagId(0x0008, 0x002A), EVR_DT, "20000310083000", "20000310093000"},
        {DcmTagId(0x0009, 0x1001), EVR_FL, "1.5\\2.5", "3.5"},
        {DcmTagId(0x0009, 0x1002), EVR_FD, "1.25", "2.75\\3.75"},
        {DcmTagId(0x0020, 0x0013), EVR_IS, "12", "13"},
        {DCM_PatientID, EVR_LO, "ID-1", "ID-2"},
        {DCM_CommentsOnTheScheduledProcedureStep, EVR_LT, "fasting", "not fasting"},
        {DcmTagId(0x0009, 0x1003), EVR_OB, "01\\02\\03", "04"},
        {DcmTagId(0x0009, 0x1004), EVR_OW, "0102\\0304", "0506"},
        {DcmTagId(0x0009, 0x1005), EVR_ox, "0a\\0b", "0c\\0d"},
        {DcmTagId(0x0009, 0x1006), EVR_UN, "aa\\bb", "cc\\dd"},
        {DCM_PatientsName, EVR_PN, "Doe^John", "Roe^Jane"},
        {DCM_ScheduledStationName, EVR_SH, "ROOM1", "ROOM2"},
        {DcmTagId(0x0009, 0x1007), EVR_SL, "-5\\6", "7"},
        {DcmTagId(0x0009, 0x1008), EVR_SS, "-3", "4\\5"},
        {DcmTagId(0x0008, 0x0081), EVR_ST, "Main Street", "Side Street"},
        {DCM_ScheduledProcedureStepStartTime, EVR_TM, "083000", "093000"},
        {DCM_StudyInstanceUID, EVR_UI, "1.2.3.4", "1.2.3.5"},
        {DcmTagId(0x0009, 0x1009), EVR_UL, "70000", "80000\\1"},
        {DcmTagId(0x0009, 0x100A), EVR_US, "1\\2", "3"},
        {DcmTagId(0x0009, 0x100B), EVR_xs, "9", "10"},
        {DcmTagId(0x0009, 0x100C), EVR_UT, "long text", "other long text"},
        {DCM_OffsetOfTheNextDirectoryRecord, EVR_up, "1234", "5678"},
        {DCM_PixelData, EVR_OW, "0001\\0002", "0003\\0004"},
        {DcmTagId(0x6000, 0x3000), EVR_OB, "ff\\00", "0f\\f0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DcmValueRepresentation(c.vr).getName());
        std::unique_ptr<DcmElement> original(makeElement(c.tag, c.vr, c.first));
        ASSERT_NE(nullptr, original);
        // Encoded before the copy is made, so the later comparison also shows that copying did not
        // alter its source.
        const std::vector<Uint8> originalBytes = encoded(*original);

        // Starts before the copy, because copyDcmObject reports a class it does not handle on
        // cerr. An empty text means that the class was recognised.
        CerrCapture err;
        std::unique_ptr<DcmObject> copied(DcmItem::copyDcmObject(original.get()));
        ASSERT_NE(nullptr, copied);
        EXPECT_EQ("", err.text());
        // The copy comes back as a plain DcmObject. The cast gives access to the element's
        // interface and fails with null if something other than an element was made.
        DcmElement* copy = dynamic_cast<DcmElement*>(copied.get());
        ASSERT_NE(nullptr, copy);
        // Applied to dereferenced pointers, typeid compares the classes the objects really have. A
        // copy made as some base class would fail here even if its bytes were right.
        EXPECT_EQ(typeid(*original), typeid(*copy));
        EXPECT_EQ(original->ident(), copy->ident());
        EXPECT_EQ(original->getTag().getTagId(), copy->getTag().getTagId());
        EXPECT_EQ(DC_Normal, copy->getCondition());
        EXPECT_EQ(originalBytes, encoded(*copy));

        // A new value in the copy leaves the original as it was, and the
        // other way round.
        ASSERT_EQ(DC_Normal, copy->putString(c.second));
        const std::vector<Uint8> copyBytes = encoded(*copy);
        // Guards the check that follows: if both values gave the same bytes, an unchanged original
        // would prove nothing.
        EXPECT_NE(originalBytes, copyBytes);
        EXPECT_EQ(originalBytes, encoded(*original));
        // The original is written again, then cleared, then deleted, with the copy checked after
        // the clearing and after the deletion. A value buffer shared by the two would show as
        // changed bytes or as a use of freed memory.
        ASSERT_EQ(DC_Normal, original->putString(c.first));
        original->clear();
        EXPECT_EQ(copyBytes, encoded(*copy));
        original.reset();
        EXPECT_EQ(copyBytes, encoded(*copy));
    }
}

TEST(DcmCopy, DataSetWithNestedSequencesIsAnIndependentTree)
{
    std::unique_ptr<DcmDataset> original(new DcmDataset);
    original->insert(makeElement(DCM_PatientsName, EVR_PN, "Doe^John"));
    original->insert(makeElement(DCM_PregnancyStatus, EVR_US, "4"));
    // The original tree owns this item once it is inserted. The pointer is kept to reach into the
    // original later and must not be used after original.reset().
    DcmItem* nestedItem = makeItem({makeElement(DCM_Modality, EVR_CS, "MR")});
    original->insert(makeSequence(DCM_ScheduledProcedureStepSequence,
                                  {makeItem({makeElement(DCM_Modality, EVR_CS, "CT"),
                                             makeElement(DCM_ScheduledStationAETitle, EVR_AE, "CT1\\CT2")}),
                                   makeItem({makeElement(DCM_ScheduledProcedureStepID, EVR_SH, "SPS2"),
                                             makeSequence(DcmTagId(0x0008, 0x1110), {nestedItem})})}));
    // The two syntaxes differ in both byte order and the presence of the VR, so a copy that lost
    // either a value's layout or its VR would differ in at least one of them.
    const std::vector<Uint8> implicitBytes = encoded(*original, TS_LittleEndianImplicit);
    const std::vector<Uint8> explicitBytes = encoded(*original, TS_BigEndianExplicit);

    // Uses the copy constructor directly, because copyDcmObject takes elements only and returns
    // null for a data set.
    std::unique_ptr<DcmDataset> copy(new DcmDataset(*original));
    EXPECT_EQ(original->getElementCount(), copy->getElementCount());
    EXPECT_EQ(original->getOriginalXfer(), copy->getOriginalXfer());
    EXPECT_EQ(implicitBytes, encoded(*copy, TS_LittleEndianImplicit));
    EXPECT_EQ(explicitBytes, encoded(*copy, TS_BigEndianExplicit));

    // No object of the copy is one of the original's.
    std::set<const DcmObject*> originalObjects;
    // Equal set sizes together with no shared pointer mean that each object was duplicated. The
    // tree built above has twelve: the data set, its three elements, two items with two elements
    // each, and the nested item with its Modality.
    std::set<const DcmObject*> copyObjects;
    collect(original.get(), originalObjects);
    collect(copy.get(), copyObjects);
    EXPECT_EQ(originalObjects.size(), copyObjects.size());
    for (const DcmObject* o : copyObjects)
        EXPECT_EQ(0u, originalObjects.count(o));

    // A change deep in the copy stays there.
    DcmSequenceOfItems* copySq = static_cast<DcmSequenceOfItems*>(elementOf(*copy, DCM_ScheduledProcedureStepSequence));
    ASSERT_NE(nullptr, copySq);
    ASSERT_EQ(2u, copySq->getItemCount());
    // Index 1 is the item that holds the nested sequence. It is fetched before item 0 is removed
    // from the copy below, which would move it to index 0.
    DcmSequenceOfItems* copyNested = static_cast<DcmSequenceOfItems*>(elementOf(*copySq->getItem(1), DcmTagId(0x0008, 0x1110)));
    ASSERT_NE(nullptr, copyNested);
    ASSERT_EQ(1u, copyNested->getItemCount());
    EXPECT_EQ("MR", stringOf(*copyNested->getItem(0), DCM_Modality));
    // Two kinds of change at different depths: a value three containers below the data set, and a
    // whole item of the outer sequence. The removed item is no longer owned by the sequence, so it
    // is deleted here.
    elementOf(*copyNested->getItem(0), DCM_Modality)->putString("US");
    delete copySq->remove(0u);
    EXPECT_EQ(implicitBytes, encoded(*original, TS_LittleEndianImplicit));
    EXPECT_EQ("MR", stringOf(*nestedItem, DCM_Modality));
    // A new baseline for the copy. From here on the original changes and the copy must keep these
    // bytes.
    const std::vector<Uint8> changedCopy = encoded(*copy, TS_LittleEndianImplicit);

    // And a change in the original, or its deletion, leaves the copy.
    elementOf(*nestedItem, DCM_Modality)->putString("XA");
    delete original->remove(DCM_PatientsName);
    EXPECT_EQ(changedCopy, encoded(*copy, TS_LittleEndianImplicit));
    original.reset();
    EXPECT_EQ(changedCopy, encoded(*copy, TS_LittleEndianImplicit));
    // The original's PatientsName was deleted on its own before the rest of the tree, so this
    // value can come only from the copy's own element.
    EXPECT_EQ("Doe^John", stringOf(*copy, DCM_PatientsName));
}

TEST(DcmCopy, ItemAndSequenceCopiesOwnTheirChildren)
{
    std::unique_ptr<DcmSequenceOfItems> sq(makeSequence(
        DCM_ScheduledProcedureStepSequence,
        {makeItem({makeElement(DCM_Modality, EVR_CS, "CT")}), makeItem({makeElement(DCM_Modality, EVR_CS, "MR")})}));
    const std::vector<Uint8> bytes = encoded(*sq);

    std::unique_ptr<DcmSequenceOfItems> sqCopy(new DcmSequenceOfItems(*sq));
    ASSERT_EQ(2u, sqCopy->getItemCount());
    // Different item addresses show a deep copy; equal bytes alone would also hold for two
    // sequences that point to the same items.
    EXPECT_NE(sq->getItem(0), sqCopy->getItem(0));
    EXPECT_EQ(bytes, encoded(*sqCopy));

    // Copies one item out of its sequence. The reset below deletes the original sequence with its
    // items, and this copy must outlive them without a sequence around it.
    std::unique_ptr<DcmItem> itemCopy(new DcmItem(*sq->getItem(1)));
    ASSERT_EQ(1u, itemCopy->getElementCount());
    EXPECT_NE(sq->getItem(1)->getElement(0), itemCopy->getElement(0));
    sq.reset();
    EXPECT_EQ(bytes, encoded(*sqCopy));
    EXPECT_EQ("MR", stringOf(*itemCopy, DCM_Modality));
}

TEST(DcmCopy, ContainersAndInternalObjectsAreNoElementsToCopy)
{
    // Each row holds a function rather than an object, so the source is created only when its row
    // runs and the unique_ptr in the loop owns it. The warning is the part of the message that
    // varies; tags are printed in hex without leading zeros, so (7FE0,0010) appears as (7fe0,10).
    struct Case { std::function<DcmObject*()> make; const char* warning; };
    const Case cases[] = {
        {[] { return new DcmItem; }, "(fffe,e000) with ident()=it_EVR_item"},
        {[] { return new DcmDataset; }, "(fffe,e000) with ident()=ds_EVR_dataset"},
        {[] { return new DcmMetaInfo; }, "(fffe,e000) with ident()=mi_EVR_metainfo"},
        {[] { return new DcmFileFormat; }, "(fffe,fffe) with ident()=ff_EVR_fileFormat"},
        {[] { return new DcmDirectoryRecord(DcmTag(DCM_Item), 0); }, "(fffe,e000) with ident()=dr_EVR_dirRecord"},
        {[] { return new DcmPixelSequence(DcmTag(DCM_PixelData), 0); }, "(7fe0,10) with ident()=ps_EVR_pixelSQ"},
        {[] { return new DcmPixelItem(DcmTag(DCM_Item), 0); }, "(fffe,e000) with ident()=pi"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DcmObject> source(c.make());
        CerrCapture err;
        // Refusal means a null result plus one warning line, so a caller has to check the pointer
        // before using it.
        EXPECT_EQ(nullptr, DcmItem::copyDcmObject(source.get()));
        EXPECT_EQ(std::string("Warning: DcmItem::copyDcmObject(): unsupported Element") + c.warning + " found.\n",
                  err.text());
    }
    // A null source also gives null, but silently: it is not treated as an unsupported class.
    CerrCapture err;
    EXPECT_EQ(nullptr, DcmItem::copyDcmObject(nullptr));
    EXPECT_EQ("", err.text());
}

TEST(DcmCopy, DirectoryRecordInASequenceBecomesAnEmptyItem)
{
    DcmDirectoryRecord* record = new DcmDirectoryRecord(DcmTag(DCM_Item), 0);
    // Gives the record some content, so that an empty item in the copy shows that the content was
    // not carried over.
    record->insert(makeElement(DcmTagId(0x0004, 0x1430), EVR_CS, "IMAGE"));
    DcmSequenceOfItems sq(DcmTag(DcmTagId(0x0008, 0x1110), DcmValueRepresentation(EVR_SQ)), 0);
    ASSERT_EQ(DC_Normal, sq.append(record));
    ASSERT_EQ(DC_Normal, sq.append(makeItem({makeElement(DCM_Modality, EVR_CS, "MR")})));

    // Set up after the source is built, so that only messages of the copy constructor are
    // recorded.
    CerrCapture err;
    DcmSequenceOfItems copy(sq);
    EXPECT_EQ("Error: DcmSequenceOfItems(): Element(fffe,e000) found, which was not an Item\n", err.text());
    ASSERT_EQ(2u, copy.getItemCount());
    EXPECT_EQ(EVR_item, copy.getItem(0)->ident());
    EXPECT_EQ(0u, copy.getItem(0)->getElementCount());
    EXPECT_EQ(0u, copy.getItem(0)->getLengthField());
    EXPECT_EQ("MR", stringOf(*copy.getItem(1), DCM_Modality));
}

TEST(DcmCopy, OffsetKeepsItsRecordAndTagListKeepsEveryTag)
{
    // Declared before both items and so destroyed after them. The offset element only points to
    // this record and does not own it.
    DcmDirectoryRecord designated(DcmTag(DCM_Item), 0);
    DcmItem item;
    DcmElement* offset = makeElement(DCM_OffsetOfTheNextDirectoryRecord, EVR_up, "16");
    // Protects the static_cast below: setRecord exists for the offset class, so the factory must
    // have made one for this VR.
    ASSERT_EQ(EVR_up, offset->ident());
    static_cast<DcmUnsignedLongOffset*>(offset)->setRecord(&designated);
    item.insert(offset);
    item.insert(makeElement(DCM_OffendingElement, EVR_AT, "(0008,0060)\\(0010,0010)"));

    CerrCapture err;
    DcmItem copy(item);
    EXPECT_EQ("", err.text());
    DcmUnsignedLongOffset* offsetCopy = dynamic_cast<DcmUnsignedLongOffset*>(elementOf(copy, DCM_OffsetOfTheNextDirectoryRecord));
    ASSERT_NE(nullptr, offsetCopy);
    // The same address is expected, not a copied record. This link is a reference to an object
    // elsewhere, so it is the one pointer here that the original and the copy share.
    EXPECT_EQ(&designated, offsetCopy->getRecord());
    DcmElement* tags = elementOf(copy, DCM_OffendingElement);
    ASSERT_NE(nullptr, tags);
    EXPECT_EQ(2u, tags->getVM());
    DcmTagId second;
    // Values are counted from 0, so index 1 is the second tag of the list, (0010,0010), which is
    // PatientsName.
    EXPECT_EQ(DC_Normal, tags->getTagId(second, 1));
    EXPECT_EQ(DCM_PatientsName, second);
}

TEST(DcmCopy, FileCopyHasOneMetaHeaderAndOneDataSet)
{
    TempDir dir;
    const std::string path = dir.path("copy.dcm");
    {
        // The inner block destroys the written file object before anything is read, so the
        // original used below comes from the disk alone.
        DcmFileFormat file;
        file.getDataset()->insert(makeElement(DCM_PatientsName, EVR_PN, "Doe^John"));
        file.getDataset()->insert(makeElement(DCM_SOPInstanceUID, EVR_UI, "1.2.3"));
        ASSERT_EQ(DC_Normal, saveFile(file, path, TS_BigEndianExplicit));
    }
    std::unique_ptr<DcmFileFormat> original(new DcmFileFormat);
    ASSERT_EQ(DC_Normal, loadFile(*original, path));
    const std::vector<Uint8> datasetBytes = encoded(*original->getDataset(), TS_BigEndianExplicit);

    std::unique_ptr<DcmFileFormat> copy(new DcmFileFormat(*original));
    // Exactly two children, the meta header and the data set. A copy constructor that added copies
    // beside default-made children would give more.
    ASSERT_EQ(2u, copy->getItemCount());
    ASSERT_NE(nullptr, copy->getMetaInfo());
    ASSERT_NE(nullptr, copy->getDataset());
    EXPECT_NE(original->getDataset(), copy->getDataset());
    // The syntax the data set was read in is remembered by the copy too; it was fixed by saving
    // the file as big endian above.
    EXPECT_EQ(TS_BigEndianExplicit, copy->getDataset()->getOriginalXfer());
    EXPECT_EQ(original->getMetaInfo()->getMetaSyntax(), copy->getMetaInfo()->getMetaSyntax());
    EXPECT_TRUE(copy->getMetaInfo()->isPreambleUsed());
    // 132 bytes are the 128-byte preamble and the four characters DICM after it. The explicit
    // length matters because a preamble may contain zero bytes, at which a C string comparison
    // would stop.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(original->getMetaInfo()->getPreamble()), 132),
              std::string(reinterpret_cast<const char*>(copy->getMetaInfo()->getPreamble()), 132));
    EXPECT_EQ(original->getMetaInfo()->getElementCount(), copy->getMetaInfo()->getElementCount());
    // The test never sets this element itself: the value 1.2.3 was put only into the data set and
    // reached the meta header when the file was saved.
    EXPECT_EQ("1.2.3", stringOf(*copy->getMetaInfo(), DCM_MediaStorageSOPInstanceUID));

    elementOf(*copy->getDataset(), DCM_PatientsName)->putString("Roe^Jane");
    EXPECT_EQ(datasetBytes, encoded(*original->getDataset(), TS_BigEndianExplicit));
    original.reset();
    EXPECT_EQ("Roe^Jane", stringOf(*copy->getDataset(), DCM_PatientsName));
    EXPECT_EQ("1.2.3", stringOf(*copy->getDataset(), DCM_SOPInstanceUID));
}

TEST(DcmCopy, PixelSequenceCopyHoldsEachFragmentOnce)
{
    DcmPixelSequence sq(DcmTag(DCM_PixelData), 0);
    const Uint8 first[4] = {1, 2, 3, 4};
    const Uint8 second[2] = {5, 6};
    DcmPixelItem* a = new DcmPixelItem(DcmTag(DCM_Item), 0);
    a->putUint8Array(first, 4);
    DcmPixelItem* b = new DcmPixelItem(DcmTag(DCM_Item), 0);
    b->putUint8Array(second, 2);
    // Position 100 lies past the end of the sequence both times, and the insert must still
    // succeed. The sequence now owns both fragments; the pointer a stays valid for the checks
    // below.
    ASSERT_EQ(DC_Normal, sq.insert(a, 100));
    ASSERT_EQ(DC_Normal, sq.insert(b, 100));

    DcmPixelSequence copy(sq);
    ASSERT_EQ(2u, copy.getItemCount());
    DcmPixelItem* copied = nullptr;
    ASSERT_EQ(DC_Normal, copy.getItem(copied, 0));
    EXPECT_NE(a, copied);
    Uint8* bytes = nullptr;
    ASSERT_EQ(DC_Normal, copied->getUint8Array(bytes));
    ASSERT_NE(nullptr, bytes);
    // Writes straight into the buffer of the copied fragment. If the two fragments shared their
    // bytes, the original would now begin with 99 instead of 1.
    bytes[0] = 99;
    Uint8* originalBytes = nullptr;
    a->getUint8Array(originalBytes);
    EXPECT_EQ(1, originalBytes[0]);
}
