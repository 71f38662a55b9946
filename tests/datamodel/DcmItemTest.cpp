/*
 * Exercises DcmItem both as a tag-ordered container and as a reader and writer of encoded bytes.
 * Items are filled by hand, through makeString and insert, or by reading byte images assembled
 * with Encoder; the tests then compare tag order, values, lengths, stream positions and warning
 * text. An element belongs to the item once insert accepts it and returns to the caller through
 * remove. Where a test drives read itself, beginTransfer comes first, and read is repeated when
 * more bytes arrive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmContainerTestSupport.h"
#include "DcmTestSupport.h"

namespace {

// The element is created with length 0 and gets its real length from putString. The caller owns
// the raw pointer until an item's insert accepts it.
DcmElement* makeString(const DcmTagId& id, const char* value)
{
    DcmElement* e = nullptr;
    EXPECT_EQ(DC_Normal, dcmCreateElement(e, DcmTag(id), 0));
    e->putString(value);
    return e;
}

std::vector<DcmTagId> tagsOf(DcmItem& item)
{
    std::vector<DcmTagId> out;
    for (Uint32 i = 0; i < item.getElementCount(); ++i)
        out.push_back(item.getElement(i)->getTag().getTagId());
    return out;
}

} // namespace

// Elements go in as (0010,0020), (0008,0016), (0010,0010) and must come out ascending. The result
// of insert settles ownership: after DC_Normal the item has the element, after DC_DoubledTag the
// caller still does.
TEST(DcmItem, InsertKeepsTagOrderAndRefusesDuplicates)
{
    DcmItem item;
    EXPECT_EQ(DC_Normal, item.insert(makeString(DCM_PatientID, "ID1")));
    EXPECT_EQ(DC_Normal, item.insert(makeString(DCM_SOPClassUID, "1.2.3")));
    EXPECT_EQ(DC_Normal, item.insert(makeString(DCM_PatientsName, "Doe^John")));
    EXPECT_EQ((std::vector<DcmTagId>{DCM_SOPClassUID, DCM_PatientsName, DCM_PatientID}), tagsOf(item));

    DcmElement* second = makeString(DCM_PatientsName, "Roe^Jane");
    // With replacing off the refused element stays with the test, so the same pointer can be
    // offered again two lines below.
    EXPECT_EQ(DC_DoubledTag, item.insert(second, false));
    EXPECT_EQ("Doe^John", stringOf(item, DCM_PatientsName));
    EXPECT_EQ(DC_Normal, item.insert(second, true)); // the first one is deleted
    EXPECT_EQ("Roe^Jane", stringOf(item, DCM_PatientsName));
    EXPECT_EQ(second, item.getElement(1));
    EXPECT_EQ((std::vector<DcmTagId>{DCM_SOPClassUID, DCM_PatientsName, DCM_PatientID}), tagsOf(item));

    // Replacing the last element keeps it last.
    EXPECT_EQ(DC_Normal, item.insert(makeString(DCM_PatientID, "ID2"), true));
    EXPECT_EQ("ID2", stringOf(item, DCM_PatientID));
    EXPECT_EQ(3u, item.getElementCount());

    CerrCapture err;
    // Replacing deletes the old element, but here the old and the new one are the same object.
    // insert therefore has to refuse the pointer even with replacing on, or it would keep a
    // deleted element.
    EXPECT_EQ(DC_DoubledTag, item.insert(second, true));
    EXPECT_EQ("Warning: DcmItem::insert(): element (0010,0010)VR=\"PN was already in list: not inserted\n",
              err.text());
    EXPECT_EQ(DC_IllegalCall, item.insert(nullptr));
}

// remove works by tag, by object pointer or by index, and the caller must delete what it gets.
// getCondition explains a null result: DC_TagNotFound for an absent tag, DC_IllegalCall for an
// unlisted pointer or an index past the end.
TEST(DcmItem, RemoveHandsTheElementToTheCaller)
{
    DcmItem item;
    DcmElement* name = makeString(DCM_PatientsName, "A");
    item.insert(name);
    item.insert(makeString(DCM_PatientID, "B"));
    item.insert(makeString(DCM_StudyDate, "20240101"));

    DcmElement* removed = item.remove(DcmTagId(DCM_PatientID));
    ASSERT_NE(nullptr, removed);
    EXPECT_EQ(DcmTagId(DCM_PatientID), removed->getTag().getTagId());
    delete removed;
    EXPECT_EQ(nullptr, item.remove(DcmTagId(DCM_PatientID)));
    EXPECT_EQ(DC_TagNotFound, item.getCondition());

    EXPECT_EQ(name, item.remove(static_cast<DcmObject*>(name)));
    delete name;
    EXPECT_EQ(nullptr, item.remove(static_cast<DcmObject*>(name)));
    EXPECT_EQ(DC_IllegalCall, item.getCondition());

    delete item.remove(0u);
    EXPECT_EQ(0u, item.getElementCount());
    EXPECT_EQ(nullptr, item.remove(0u));
    EXPECT_EQ(DC_IllegalCall, item.getCondition());
    EXPECT_EQ(nullptr, item.getElement(0));
    EXPECT_EQ(DC_IllegalCall, item.getCondition());
}

// getLength counts the elements alone. getEncodedLength adds the item's own framing: tag 4 and
// length 4 make 8, and the undefined form needs an 8-byte delimiter as well, which makes 16.
TEST(DcmItem, LengthsOfAnEmptyAndAFilledItem)
{
    DcmItem item;
    EXPECT_EQ(0u, item.getLength(TS_LittleEndianExplicit, LEN_Explicit));
    for (DcmTransferSyntaxId s : {TS_LittleEndianImplicit, TS_LittleEndianExplicit, TS_BigEndianExplicit}) {
        EXPECT_EQ(8u, item.getEncodedLength(s, LEN_Explicit));
        EXPECT_EQ(16u, item.getEncodedLength(s, LEN_Undefined));
    }
    item.insert(makeString(DCM_PatientID, "ABC")); // padded to 4
    // Both syntaxes reach 12 through different headers: tag 4, VR 2 and length 2 in explicit VR,
    // tag 4 and length 4 in implicit VR, each followed by 4 value bytes.
    EXPECT_EQ(12u, item.getLength(TS_LittleEndianExplicit, LEN_Explicit));
    EXPECT_EQ(12u, item.getLength(TS_LittleEndianImplicit, LEN_Explicit));
    DcmElement* ob = nullptr;
    dcmCreateElement(ob, DcmTag(DcmTagId(0x0009, 0x1001), DcmValueRepresentation(EVR_OB)), 0);
    const Uint8 bytes[2] = {1, 2};
    ob->putUint8Array(bytes, 2);
    item.insert(ob);
    // OB in explicit VR has a 12-byte header (tag 4, VR 2, reserved 2, length 4), so two value
    // bytes make 14. Implicit VR keeps its 8-byte header and makes 10.
    EXPECT_EQ(12u + 14u, item.getLength(TS_LittleEndianExplicit, LEN_Explicit));
    EXPECT_EQ(12u + 10u, item.getLength(TS_LittleEndianImplicit, LEN_Explicit));

    // The bytes written are the encoded length.
    for (DcmLengthEncoding enc : {LEN_Explicit, LEN_Undefined}) {
        std::vector<Uint8> out;
        EXPECT_EQ(DC_Normal, writeToMemory(item, out, TS_LittleEndianExplicit, enc, 16));
        EXPECT_EQ(item.getEncodedLength(TS_LittleEndianExplicit, enc), out.size());
    }
}

// The VR decides how wide the length field is, so a wrong choice for an unknown VR would misplace
// the value and whatever follows it.
TEST(DcmItem, ElementHeadersInEveryForm)
{
    struct Case
    {
        const char* name;
        bool explicitVR;
        std::vector<Uint8> bytes;
        DcmVRCode ident;
        // The length after reading, which can differ from the encoded one: the five characters
        // ABCDE count as 6 once padded.
        Uint32 length;
        const char* message;
    };
    const Case cases[] = {
        {"PN in explicit VR", true, Encoder(true).element(0x0010, 0x0010, "PN", "Doe^").bytes, EVR_PN, 4, ""},
        {"ox: reserved bytes and a 4-byte length", true,
         Encoder(true).tag(0x0009, 0x1010).raw("ox").u16(0).u32(2).raw("ab").bytes, EVR_ox, 2,
         "WARNING: parsing attribute: (0009,1010) non-standard VR encountered: 'ox', assuming 4 byte length "
         "field\n"},
        {"??: a 2-byte length", true, Encoder(true).tag(0x0009, 0x1010).raw("?" "?").u16(2).raw("ab").bytes,
         EVR_UNKNOWN_2BYTE, 2,
         "WARNING: parsing attribute: (0009,1010) non-standard VR encountered: '?" "?', assuming 2 byte length "
         "field\n"},
        {"NUL bytes as VR", true,
         Encoder(true).tag(0x0009, 0x1010).u16(0).u16(2).raw("ab").bytes, EVR_UNKNOWN_2BYTE, 2,
         "WARNING: parsing attribute: (0009,1010) non-standard VR encountered: '?" "?', assuming 2 byte length "
         "field\n"},
        {"odd lengths", true,
         Encoder(true).element(0x0010, 0x0020, "LO", "ABCDE").element(0x0010, 0x0030, "DA", "123").bytes, EVR_LO,
         6,
         "Error Parsing DICOM object: Length of Tag (0010,0020)is odd\n"
         "Error Parsing DICOM object: Length of Tag (0010,0030)is odd\n"},
        {"unknown private tag in implicit VR", false,
         Encoder(false).header(0x0009, 0x1010, "", 4).raw("wxyz").bytes, EVR_UNKNOWN, 4, ""},
    };
    for (const Case& c : cases) {
        DcmDataset dataset;
        CerrCapture err;
        const DcmTransferSyntaxId syntax = c.explicitVR ? TS_LittleEndianExplicit : TS_LittleEndianImplicit;
        EXPECT_EQ(DC_Normal, readFromMemory(dataset, c.bytes, syntax)) << c.name;
        ASSERT_GE(dataset.getElementCount(), 1u) << c.name;
        DcmElement* e = dataset.getElement(0);
        EXPECT_EQ(c.ident, e->ident()) << c.name;
        EXPECT_EQ(c.length, e->getLength()) << c.name;
        EXPECT_EQ(c.message, err.text()) << c.name;
    }
}

// A partial header must not be consumed: if the 10 bytes were kept, the next call would take the
// last two length bytes for the start of a new tag.
TEST(DcmItem, HeaderThatDoesNotFitIsGivenBack)
{
    // An OB header needs 12 bytes; the first chunk holds 10 of them.
    const std::vector<Uint8> bytes = Encoder(true).element(0x0009, 0x1010, "OB", "abcd").bytes;
    DcmMemoryStream stream(DCM_ReadMode);
    ChunkFeeder feeder(stream);
    DcmDataset dataset;
    dataset.beginTransfer();
    // False means that more data will follow, so running short asks for the next buffer instead of
    // reporting the end.
    feeder.feed(bytes.data(), 10, false);
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, dataset.read(stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(0u, stream.tell());
    EXPECT_EQ(0u, dataset.getElementCount());
    feeder.feed(bytes.data() + 10, static_cast<Uint32>(bytes.size() - 10), true);
    // This call continues the same transfer, without another beginTransfer, and starts again at
    // the tag with all 16 bytes present.
    EXPECT_EQ(DC_Normal, dataset.read(stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    ASSERT_EQ(1u, dataset.getElementCount());
    EXPECT_EQ(4u, dataset.getElement(0)->getLength());
}

TEST(DcmItem, DuplicateTagIsReadToItsEndAndDropped)
{
    // The second (0010,0010) has a long value that arrives in many chunks;
    // the element after it must be read from the right place.
    const std::string longName(300, 'X');
    const std::vector<Uint8> body = Encoder(true)
                                        .element(0x0010, 0x0010, "PN", "Doe^John")
                                        .element(0x0010, 0x0010, "PN", longName)
                                        .element(0x0010, 0x0020, "LO", "PAT-42")
                                        .bytes;
    // The body has 338 bytes: 16 for the first name, 308 for the duplicate, 14 for the ID. The
    // duplicate's value covers offsets 24 to 323, so a cut at 302 falls inside it, while one at 16
    // falls just before its header.
    for (Uint32 chunk : {0u, 2u, 16u, 30u, 302u}) {
        for (bool inItem : {false, true}) {
            CerrCapture err;
            DcmDataset dataset;
            // The item finds its end through this length, so the bytes of the dropped element must
            // count towards it; otherwise the item would still expect data after the ID.
            DcmItem item(DcmTag(DCM_Item), static_cast<Uint32>(body.size()));
            DcmItem& target = inItem ? item : static_cast<DcmItem&>(dataset);
            int calls = 0;
            EXPECT_EQ(DC_Normal, readFromMemory(target, body, TS_LittleEndianExplicit, chunk, &calls)) << chunk;
            ASSERT_EQ(2u, target.getElementCount()) << chunk;
            EXPECT_EQ("Doe^John", stringOf(target, DCM_PatientsName)) << chunk;
            EXPECT_EQ("PAT-42", stringOf(target, DCM_PatientID)) << chunk;
            EXPECT_NE(std::string::npos, err.text().find("(0010,0010) occurs more than once")) << chunk;
            if (chunk == 2) {
                EXPECT_GT(calls, 100);
            }
        }
    }
}

TEST(DcmItem, DelimitersEndItems)
{
    // An item of undefined length ends at its delimiter without making an
    // element for it; one of explicit length 0 reads nothing.
    Encoder e(true);
    e.element(0x0010, 0x0020, "LO", "ID").itemEnd().element(0x0010, 0x0030, "DA", "20240101");
    DcmItem undefinedItem(DcmTag(DCM_Item), DCM_UndefinedLength);
    DcmMemoryStream stream(DCM_ReadMode);
    stream.attachBuffer(e.bytes.data(), static_cast<Uint32>(e.bytes.size()));
    stream.markEndOfData();
    undefinedItem.beginTransfer();
    CerrCapture err;
    EXPECT_EQ(DC_Normal, undefinedItem.read(stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(1u, undefinedItem.getElementCount());
    // The ID takes 8 bytes of header and 2 of value, the delimiter another 8. The date behind it
    // stays unread.
    EXPECT_EQ(18u, stream.tell());
    EXPECT_EQ("", err.text());

    // The stream still holds the date element, so an unchanged position shows that length 0 stops
    // the item before it takes any bytes.
    DcmItem empty(DcmTag(DCM_Item), 0);
    empty.beginTransfer();
    EXPECT_EQ(DC_Normal, empty.read(stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(0u, empty.getElementCount());
    EXPECT_EQ(18u, stream.tell());
}

// An item start has no place directly among the elements of a data set. The read fails, but the
// 8-byte item header goes back, which leaves the stream at 10, right after the ID element.
TEST(DcmItem, ItemTagAmongElementsIsGivenBack)
{
    const std::vector<Uint8> bytes =
        Encoder(true).element(0x0010, 0x0020, "LO", "ID").item(0).element(0x0010, 0x0030, "DA", "20240101").bytes;
    DcmDataset dataset;
    DcmMemoryStream stream(DCM_ReadMode);
    std::vector<Uint8> data = bytes;
    stream.attachBuffer(data.data(), static_cast<Uint32>(data.size()));
    stream.markEndOfData();
    dataset.beginTransfer();
    CerrCapture err;
    EXPECT_EQ(DC_InvalidTag, dataset.read(stream, TS_LittleEndianExplicit, GL_NoChange, 4096));
    EXPECT_EQ(10u, stream.tell()); // the item header is still in the stream
    EXPECT_EQ("Warning: DcmItem::readSubElement(): parse error occurred: (fffe,e000)\n", err.text());
}

TEST(DcmItem, UnknownPrivateTagsInImplicitVR)
{
    // Without a dictionary entry the value is kept as bytes, and an
    // undefined length is read as a sequence of items.
    Encoder e(false);
    e.header(0x0009, 0x0010, "", 4).raw("ACME");
    e.header(0x0009, 0x1001, "", 4).raw("wxyz");
    e.header(0x0009, 0x1002, "", DCM_UndefinedLength).item(DCM_UndefinedLength);
    e.header(0x0010, 0x0020, "", 2).raw("ID").itemEnd().sequenceEnd();
    DcmDataset dataset;
    ASSERT_EQ(DC_Normal, readFromMemory(dataset, e.bytes, TS_LittleEndianImplicit));
    // Implicit VR carries no type, so it has to follow from tag and length: (0009,0010) is a
    // private creator and becomes LO, (0009,1001) stays unknown, and (0009,1002) becomes SQ
    // through its undefined length.
    ASSERT_EQ(3u, dataset.getElementCount());
    EXPECT_EQ(EVR_LO, dataset.getElement(0)->ident()); // the private creator
    EXPECT_EQ(EVR_UNKNOWN, dataset.getElement(1)->ident());
    EXPECT_EQ(EVR_SQ, dataset.getElement(2)->ident());
    DcmSequenceOfItems* sq = static_cast<DcmSequenceOfItems*>(dataset.getElement(2));
    ASSERT_EQ(1u, sq->getItemCount());
    EXPECT_EQ("ID", stringOf(*sq->getItem(0), DCM_PatientID));

    // In explicit VR the unknown value is written as UN, or as OB while UN
    // generation is off; the sequence as SQ.
    for (int un : {1, 0}) {
        dcmEnableUNGeneration = un;
        std::vector<Uint8> out;
        EXPECT_EQ(DC_Normal, writeToMemory(dataset, out, TS_LittleEndianExplicit, LEN_Undefined));
        // The switch is global, so it is set back before the assertions: a failing ASSERT leaves
        // the test at once and would pass the changed setting on to later tests.
        dcmEnableUNGeneration = 1;
        const std::vector<Uint8> expectedHeader = Encoder(true).header(0x0009, 0x1001, un ? "UN" : "OB", 4).bytes;
        ASSERT_GT(out.size(), 24u);
        // The creator fills bytes 0 to 11. UN and OB both have a 12-byte header, so this one
        // covers 12 to 23 and its value 24 to 27; the sequence then has its tag at 28 and its VR
        // at 32.
        EXPECT_EQ(expectedHeader, std::vector<Uint8>(out.begin() + 12, out.begin() + 24));
        EXPECT_EQ(std::string("SQ"), std::string(out.begin() + 32, out.begin() + 34));
    }
}

TEST(DcmItem, ValueTooLongForA2ByteLengthFieldIsRefused)
{
    // 70000 characters fit a 4-byte length (implicit VR) but not the 2-byte
    // field of LO in explicit VR: writing them cut to 4464 would make the
    // rest be read as further elements.
    DcmDataset dataset;
    dataset.insert(makeString(DCM_PatientID, std::string(70000, 'A').c_str()));
    std::vector<Uint8> implicitBytes;
    EXPECT_EQ(DC_Normal, writeToMemory(dataset, implicitBytes, TS_LittleEndianImplicit, LEN_Explicit));
    EXPECT_EQ(70008u, implicitBytes.size());
    for (DcmTransferSyntaxId s : {TS_LittleEndianExplicit, TS_BigEndianExplicit}) {
        std::vector<Uint8> out;
        EXPECT_EQ(DC_IllegalCall, writeToMemory(dataset, out, s, LEN_Explicit));
        // The refusal must come before the header goes out, since a header without its value could
        // not be parsed.
        EXPECT_TRUE(out.empty());
    }
}

TEST(DcmItem, WriteAndReadBackInChunksInEverySyntax)
{
    DcmDataset dataset;
    dataset.insert(makeString(DCM_PatientsName, "Doe^John"));
    dataset.insert(makeString(DCM_PatientID, "ODD"));
    dataset.insert(makeString(DCM_SOPInstanceUID, "1.2.3.4.5"));
    DcmUnsignedShort* rows = new DcmUnsignedShort(DcmTag(DCM_Rows), 0);
    // 512 is 0x0200, whose two bytes differ, so a missed byte swap would read back as 2.
    rows->putUint16(512, 0);
    dataset.insert(rows);
    DcmSequenceOfItems* sq = new DcmSequenceOfItems(DcmTag(DCM_ScheduledProcedureStepSequence), 0);
    // Each item holds a sequence with an item of its own, so lengths and delimiters have to be
    // right on two levels.
    for (const char* modality : {"MR", "CT"}) {
        DcmItem* item = new DcmItem;
        item->insert(makeString(DCM_Modality, modality));
        DcmSequenceOfItems* inner = new DcmSequenceOfItems(DcmTag(DCM_ReferencedImageSequence), 0);
        DcmItem* innerItem = new DcmItem;
        innerItem->insert(makeString(DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.4"));
        inner->append(innerItem);
        item->insert(inner);
        sq->append(item);
    }
    dataset.insert(sq);

    for (DcmTransferSyntaxId syntax : {TS_LittleEndianImplicit, TS_LittleEndianExplicit, TS_BigEndianExplicit}) {
        for (DcmLengthEncoding enc : {LEN_Explicit, LEN_Undefined}) {
            std::vector<Uint8> first;
            int writeCalls = 0;
            dataset.beginTransfer();
            ASSERT_EQ(DC_Normal, writeToMemory(
                                     [&](DcmStream& s) {
                                         return dataset.write(s, syntax, enc, GL_NoChange, PAD_NoChange, 0, 0, 0);
                                     },
                                     first, 14, &writeCalls))
                << syntax;
            dataset.endTransfer();
            EXPECT_GT(writeCalls, 5);
            // A data set has no item header or delimiter around it, so its size is getLength and
            // not getEncodedLength.
            EXPECT_EQ(dataset.getLength(syntax, enc), first.size()) << syntax;

            DcmDataset copy;
            // TS_Unknown leaves the reader to work out the syntax from the bytes; the next line
            // checks its finding. The 12-byte SQ header of explicit VR cannot fit in a 10-byte
            // piece, so it has to be joined across pieces.
            ASSERT_EQ(DC_Normal, readFromMemory(copy, first, TS_Unknown, 10)) << syntax;
            EXPECT_EQ(syntax, copy.getOriginalXfer());
            EXPECT_EQ("Doe^John", stringOf(copy, DCM_PatientsName));
            Uint16 value = 0;
            ASSERT_NE(nullptr, elementOf(copy, DCM_Rows));
            elementOf(copy, DCM_Rows)->getUint16(value, 0);
            EXPECT_EQ(512u, value);
            DcmSequenceOfItems* readSq = static_cast<DcmSequenceOfItems*>(elementOf(copy, DCM_ScheduledProcedureStepSequence));
            ASSERT_NE(nullptr, readSq);
            ASSERT_EQ(2u, readSq->getItemCount());
            EXPECT_EQ("CT", stringOf(*readSq->getItem(1), DCM_Modality));

            std::vector<Uint8> second;
            // The buffer is larger than the 14 used above, so equal bytes show that the output
            // does not depend on where a buffer filled up.
            ASSERT_EQ(DC_Normal, writeToMemory(copy, second, syntax, enc, 1024));
            EXPECT_EQ(first, second) << syntax << " " << enc;
        }
    }
}
