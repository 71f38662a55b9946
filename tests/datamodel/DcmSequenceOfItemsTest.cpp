/*
 * Checks how a sequence of items is encoded, measured, read, edited, printed and searched, using
 * bytes in memory as input and output. Expected bytes come from an encoder that knows nothing of
 * the sequence class, so writing and reading are each compared with a separate source. Items are
 * built with a single text element whose value serves as the item's identity, and the order of a
 * list is then compared as a vector of those texts. The later cases put sequences inside a data
 * set, where tag order, nesting depth and a change of encoding within the value come into play.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmDirectoryRecord.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmContainerTestSupport.h"
#include "DcmTestSupport.h"

namespace {

// Builds an item with one element. The caller owns the item until a sequence takes it through
// append, prepend or insert; after that only an item handed back by remove has to be deleted.
DcmItem* itemWith(const DcmTagId& id, const char* value)
{
    DcmItem* item = new DcmItem;
    DcmElement* e = nullptr;
    dcmCreateElement(e, DcmTag(id), 0);
    e->putString(value);
    item->insert(e);
    return item;
}

// Collects the texts in list order, so one comparison covers the number of items as well as their
// positions.
std::vector<std::string> idsOf(DcmSequenceOfItems& sq)
{
    std::vector<std::string> out;
    for (Uint32 i = 0; i < sq.getItemCount(); ++i)
        out.push_back(stringOf(*sq.getItem(i), DCM_PatientID));
    return out;
}

} // namespace

TEST(DcmSequenceOfItems, EmptySequenceEncodings)
{
    // With explicit VR the SQ header takes 12 bytes, with implicit VR 8. An empty sequence
    // therefore takes 12 bytes with explicit length and 12 + 8 = 20 with undefined length, since
    // the delimiter is written even when there are no items.
    struct Case { DcmTransferSyntaxId syntax; DcmLengthEncoding encoding; std::vector<Uint8> bytes; };
    const Case cases[] = {
        {TS_LittleEndianExplicit, LEN_Undefined,
         Encoder(true).header(0x0008, 0x1140, "SQ", DCM_UndefinedLength).sequenceEnd().bytes},
        {TS_LittleEndianExplicit, LEN_Explicit, Encoder(true).header(0x0008, 0x1140, "SQ", 0).bytes},
        {TS_LittleEndianImplicit, LEN_Undefined,
         Encoder(false).header(0x0008, 0x1140, "", DCM_UndefinedLength).sequenceEnd().bytes},
        {TS_BigEndianExplicit, LEN_Explicit, Encoder(true, true).header(0x0008, 0x1140, "SQ", 0).bytes},
    };
    for (const Case& c : cases) {
        DcmSequenceOfItems sq(DcmTag(DCM_ReferencedImageSequence), 0);
        std::vector<Uint8> out;
        EXPECT_EQ(DC_Normal, writeToMemory(sq, out, c.syntax, c.encoding));
        EXPECT_EQ(c.bytes, out) << c.syntax << " " << c.encoding;
        // The announced length must match the bytes really written, because enclosing explicit
        // lengths are built from such figures.
        EXPECT_EQ(c.bytes.size(), sq.getEncodedLength(c.syntax, c.encoding));
    }
}

TEST(DcmSequenceOfItems, LengthsCountHeadersAndDelimiters)
{
    DcmSequenceOfItems sq(DcmTag(DCM_ReferencedImageSequence), 0);
    sq.append(itemWith(DCM_PatientID, "AB")); // element: 8 + 2 bytes
    sq.append(itemWith(DCM_PatientID, "CD"));
    // getLength covers the value only: two items of 8 header bytes and a 10 byte element make 36.
    // Undefined length adds an 8 byte delimiter to each item, which gives 52. The sequence's own
    // header and delimiter are not part of it.
    EXPECT_EQ(2u * (8 + 10), sq.getLength(TS_LittleEndianExplicit, LEN_Explicit));
    EXPECT_EQ(2u * (8 + 10 + 8), sq.getLength(TS_LittleEndianExplicit, LEN_Undefined));
    // getEncodedLength adds the sequence's own framing: 12 + 52 + 8 = 72. In the implicit case
    // below it is 8 + 36 = 44, as the short text element takes 10 bytes in either syntax.
    EXPECT_EQ(12u + 2 * (8 + 10 + 8) + 8, sq.getEncodedLength(TS_LittleEndianExplicit, LEN_Undefined));
    EXPECT_EQ(8u + 2 * (8 + 10), sq.getEncodedLength(TS_LittleEndianImplicit, LEN_Explicit));
}

TEST(DcmSequenceOfItems, ReadsItemsOfBothLengthForms)
{
    Encoder value(true);
    // The first item is closed by a delimiter, the second by its count of 10 bytes (8 header, 2
    // text). Mixing the two in one sequence is legal, so the reader has to decide anew for each
    // item.
    value.item(DCM_UndefinedLength).element(0x0010, 0x0020, "LO", "A1").itemEnd();
    value.item(10).element(0x0010, 0x0020, "LO", "B2");
    value.sequenceEnd();
    for (Uint32 chunk : {0u, 2u, 8u}) {
        DcmSequenceOfItems sq(DcmTag(DCM_ReferencedImageSequence), DCM_UndefinedLength);
        EXPECT_EQ(DC_Normal, readFromMemory(sq, value.bytes, TS_LittleEndianExplicit, chunk)) << chunk;
        EXPECT_EQ((std::vector<std::string>{"A1", "B2"}), idsOf(sq)) << chunk;
        // The length field keeps what the stream said and is not replaced by a computed length.
        EXPECT_EQ(DCM_UndefinedLength, sq.getItem(0)->getLengthField());
        EXPECT_EQ(10u, sq.getItem(1)->getLengthField());
    }

    // Explicit length: the sequence ends after its bytes, the rest is left.
    Encoder two(true);
    two.item(10).element(0x0010, 0x0020, "LO", "C3").element(0x0010, 0x0030, "DA", "20240101");
    // 18 bytes are one item header of 8 and its element of 10. The date element behind them must
    // stay in the stream for whoever reads next.
    DcmSequenceOfItems sized(DcmTag(DCM_ReferencedImageSequence), 18);
    DcmMemoryStream stream(DCM_ReadMode);
    stream.attachBuffer(two.bytes.data(), static_cast<Uint32>(two.bytes.size()));
    stream.markEndOfData();
    sized.beginTransfer();
    EXPECT_EQ(DC_Normal, sized.read(stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(18u, stream.tell());
    EXPECT_EQ(1u, sized.getItemCount());

    // A sequence of length 0 is complete at once. It must not look at the stream, which still
    // holds the date element: the position stays at 18.
    DcmSequenceOfItems empty(DcmTag(DCM_ReferencedImageSequence), 0);
    empty.beginTransfer();
    EXPECT_EQ(DC_Normal, empty.read(stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(0u, empty.getItemCount());
    EXPECT_EQ(18u, stream.tell());
}

TEST(DcmSequenceOfItems, WrongTagsInsideASequence)
{
    struct Case { const char* name; std::vector<Uint8> bytes; DcmCondition result; const char* message; };
    // The two wrong tags give different conditions: an ordinary element is corrupt data, while an
    // item delimiter comes back as DC_ItemEnd. In both cases no half-made item may stay in the
    // list.
    const Case cases[] = {
        {"element tag", Encoder(true).element(0x0010, 0x0010, "PN", "AB").bytes, DC_CorruptedData,
         "Error: DcmSequenceOfItems::readSubItem(): cannot create SubItem (0010,0010)\n"},
        {"item delimiter", Encoder(true).itemEnd().bytes, DC_ItemEnd,
         "Error: DcmSequenceOfItems::readSubItem(): cannot create SubItem (fffe,e00d)\n"},
    };
    for (const Case& c : cases) {
        DcmSequenceOfItems sq(DcmTag(DCM_ReferencedImageSequence), DCM_UndefinedLength);
        CerrCapture err;
        EXPECT_EQ(c.result, readFromMemory(sq, c.bytes, TS_LittleEndianExplicit)) << c.name;
        EXPECT_EQ(0u, sq.getItemCount()) << c.name;
        EXPECT_NE(std::string::npos, err.text().find(c.message)) << c.name << ": " << err.text();
    }

    // Inside a data set the stray delimiter is no success either.
    Encoder ds(true);
    // On its own the sequence answers DC_ItemEnd, but through a data set the same delimiter must
    // come out as DC_CorruptedData. The proper sequence delimiter and the element that follow do
    // not rescue the read.
    ds.header(0x0008, 0x1140, "SQ", DCM_UndefinedLength).itemEnd().sequenceEnd();
    ds.element(0x0010, 0x0020, "LO", "ID");
    DcmDataset dataset;
    CerrCapture err;
    EXPECT_EQ(DC_CorruptedData, readFromMemory(dataset, ds.bytes, TS_LittleEndianExplicit));
}

TEST(DcmSequenceOfItems, DirectoryRecordSequenceMakesRecords)
{
    Encoder value(true);
    value.item(DCM_UndefinedLength).element(0x0004, 0x1430, "CS", "STUDY ").itemEnd().sequenceEnd();
    // The same bytes are read under two sequence tags, so only the tag can decide whether a record
    // or a plain item is made. The record type is recognised although the value carries a trailing
    // blank.
    for (bool records : {true, false}) {
        DcmSequenceOfItems sq(DcmTag(records ? DcmTagId(DCM_DirectoryRecordSequence) : DcmTagId(DCM_ReferencedImageSequence)),
                              DCM_UndefinedLength);
        ASSERT_EQ(DC_Normal, readFromMemory(sq, value.bytes, TS_LittleEndianExplicit));
        ASSERT_EQ(1u, sq.getItemCount());
        EXPECT_EQ(records ? EVR_dirRecord : EVR_item, sq.getItem(0)->ident());
        if (records) {
            EXPECT_EQ(ERT_Study, static_cast<DcmDirectoryRecord*>(sq.getItem(0))->getRecordType());
        }
    }
}

TEST(DcmSequenceOfItems, ListOperations)
{
    // The position refers to the list before the insertion. Before 1 puts N at index 1, after 1
    // puts it at index 2. A position past the last item, such as 3 or 7 in a list of three,
    // appends instead of failing.
    struct Case { Uint32 position; bool before; std::vector<std::string> order; };
    const Case cases[] = {
        {1, true, {"0", "N", "1", "2"}},
        {1, false, {"0", "1", "N", "2"}},
        {0, true, {"N", "0", "1", "2"}},
        {7, true, {"0", "1", "2", "N"}},
        {3, false, {"0", "1", "2", "N"}},
    };
    for (const Case& c : cases) {
        DcmSequenceOfItems sq(DcmTag(DCM_ReferencedImageSequence), 0);
        for (const char* id : {"0", "1", "2"})
            sq.append(itemWith(DCM_PatientID, id));
        EXPECT_EQ(DC_Normal, sq.insert(itemWith(DCM_PatientID, "N"), c.position, c.before));
        EXPECT_EQ(c.order, idsOf(sq)) << c.position << c.before;
    }

    DcmSequenceOfItems sq(DcmTag(DCM_ReferencedImageSequence), 0);
    // Despite its name this item ends up in the middle: the prepend below puts "0" in front of it,
    // so the list reads 0, 1, 2.
    DcmItem* first = itemWith(DCM_PatientID, "1");
    sq.append(first);
    sq.prepend(itemWith(DCM_PatientID, "0"));
    sq.append(itemWith(DCM_PatientID, "2"));
    EXPECT_EQ(nullptr, sq.getItem(3));
    EXPECT_EQ(DC_IllegalCall, sq.getCondition());
    EXPECT_EQ(DC_IllegalCall, sq.append(nullptr));
    EXPECT_EQ(DC_IllegalCall, sq.insert(nullptr, 0, true));
    EXPECT_EQ(first, sq.remove(first));
    // The item is no longer in the list, so the second removal finds nothing. It is deleted only
    // afterwards, because the pointer is still used for this lookup.
    EXPECT_EQ(nullptr, sq.remove(first));
    EXPECT_EQ(DC_IllegalCall, sq.getCondition());
    delete first;
    // The unsigned literal selects removal by index. The list is now 0, 2, so index 1 is "2"; once
    // that is gone, the same index is out of range and gives null.
    DcmItem* last = sq.remove(1u);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ("2", stringOf(*last, DCM_PatientID));
    delete last;
    EXPECT_EQ(nullptr, sq.remove(1u));
    EXPECT_EQ((std::vector<std::string>{"0"}), idsOf(sq));
}

TEST(DcmSequenceOfItems, PrintShowsItemsAndDelimiters)
{
    DcmSequenceOfItems sq(DcmTag(DCM_ReferencedImageSequence), DCM_UndefinedLength);
    sq.append(itemWith(DCM_PatientID, "AB"));
    std::ostringstream out;
    sq.print(out, false, 1);
    const std::string text = out.str();
    // The sequence was declared with undefined length while its item was not, and each line of the
    // print follows its own object. Only fragments are matched, which leaves indentation and the
    // other columns open.
    EXPECT_NE(std::string::npos, text.find("(0008,1140) SQ    (Sequence with undefined length #=1)"));
    EXPECT_NE(std::string::npos, text.find("(Item with explicit Length  #=1)"));
    EXPECT_NE(std::string::npos, text.find("[AB]"));
    EXPECT_NE(std::string::npos, text.find("(fffe,e0dd) na    (SequenceDelimitationItem)"));
    EXPECT_NE(std::string::npos, text.find("(ItemDelimitationItem for re-encoding)"));
}

TEST(DcmSequenceOfItems, UnValueOfUndefinedLengthHoldsImplicitItems)
{
    // A private sequence that an explicit VR writer did not know: VR UN,
    // undefined length, items in implicit VR little endian.
    Encoder implicitItems(false);
    implicitItems.item(DCM_UndefinedLength).header(0x0010, 0x0020, "", 4).raw("ID42").itemEnd().sequenceEnd();
    Encoder e(true);
    e.element(0x0009, 0x0010, "LO", "ACME");
    e.header(0x0009, 0x1001, "UN", DCM_UndefinedLength).raw(implicitItems.bytes);
    e.element(0x0010, 0x0010, "PN", "AB");
    DcmDataset dataset;
    ASSERT_EQ(DC_Normal, readFromMemory(dataset, e.bytes, TS_LittleEndianExplicit));
    ASSERT_EQ(3u, dataset.getElementCount());
    DcmElement* sq = dataset.getElement(1);
    ASSERT_EQ(EVR_SQ, sq->ident());
    ASSERT_EQ(1u, static_cast<DcmSequenceOfItems*>(sq)->getItemCount());
    EXPECT_EQ("ID42", stringOf(*static_cast<DcmSequenceOfItems*>(sq)->getItem(0), DCM_PatientID));
    // This element is in explicit VR again, so the switch to implicit VR must end with the
    // sequence's delimiter.
    EXPECT_EQ("AB", stringOf(dataset, DCM_PatientsName));

    // Written back as the sequence it is.
    std::vector<Uint8> out;
    EXPECT_EQ(DC_Normal, writeToMemory(dataset, out, TS_LittleEndianExplicit, LEN_Undefined));
    // The first element takes 8 + 4 = 12 bytes and the sequence's tag 4 more, so its VR stands at
    // bytes 16 and 17.
    EXPECT_EQ(std::string("SQ"), std::string(out.begin() + 16, out.begin() + 18));
}

TEST(DcmSequenceOfItems, SearchAndWalkThroughNestedItems)
{
    DcmDataset dataset;
    DcmSequenceOfItems* sq = new DcmSequenceOfItems(DcmTag(DCM_ReferencedImageSequence), 0);
    sq->append(itemWith(DCM_PatientID, "A"));
    DcmItem* second = itemWith(DCM_PatientID, "B");
    sq->append(second);
    dataset.insert(sq);
    DcmElement* top = nullptr;
    dcmCreateElement(top, DcmTag(DCM_PatientID), 0);
    top->putString("TOP");
    dataset.insert(top);

    // The stack is the path to the hit: the element on top, its item below, then the sequence. The
    // data set itself is not on it, hence 3 entries for a nested hit and 1 for the element at the
    // top level. Each further search resumes from this path, so it must be passed on unchanged.
    DcmObjectStack stack;
    ASSERT_EQ(DC_Normal, dataset.search(DCM_PatientID, stack, SM_FromHere, true));
    ASSERT_EQ(3u, stack.card());
    EXPECT_EQ(sq, stack.elem(2));
    ASSERT_EQ(DC_Normal, dataset.search(DCM_PatientID, stack, SM_AfterStackTop, true));
    EXPECT_EQ(second, stack.elem(1));
    ASSERT_EQ(DC_Normal, dataset.search(DCM_PatientID, stack, SM_AfterStackTop, true));
    EXPECT_EQ(top, stack.top());
    EXPECT_EQ(1u, stack.card());
    EXPECT_EQ(DC_TagNotFound, dataset.search(DCM_PatientID, stack, SM_AfterStackTop, true));

    // The walk visits every node once, in order.
    stack.clear();
    int nodes = 0;
    while (dataset.nextInTree(stack, true) == DC_Normal)
        ++nodes;
    EXPECT_EQ(1 + 2 + 2 + 1, nodes); // sequence, items, their elements, top
}

TEST(DcmSequenceOfItems, NestingTooDeepIsRefused)
{
    // Each level: a sequence of undefined length holding one item of
    // undefined length.
    for (int depth : {150, 5000}) {
        // The encoding is well formed at both depths, with each opened item and sequence closed
        // again, so nothing but the depth can cause the refusal. 150 lies below the limit of 200
        // levels and 5000 far above it.
        Encoder e(true);
        for (int i = 0; i < depth; ++i)
            e.header(0x0008, 0x1140, "SQ", DCM_UndefinedLength).item(DCM_UndefinedLength);
        e.element(0x0010, 0x0020, "LO", "ID");
        for (int i = 0; i < depth; ++i)
            e.itemEnd().sequenceEnd();
        DcmDataset dataset;
        CerrCapture err;
        const DcmCondition c = readFromMemory(dataset, e.bytes, TS_LittleEndianExplicit);
        if (depth < 200) {
            EXPECT_EQ(DC_Normal, c);
        } else {
            EXPECT_EQ(DC_CorruptedData, c);
            EXPECT_NE(std::string::npos, err.text().find("nested more than 200 levels deep"));
        }
    }
}
