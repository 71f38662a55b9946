/*
 * Exercises a data set as a whole: reading it from memory or a file, detecting its transfer
 * syntax, writing it back, and keeping group lengths and trailing padding right. The helpers at
 * the top build small data sets and walk them recursively, recomputing each group length from the
 * encoded lengths of the elements behind it, so a stored value is checked against an independent
 * sum. Reads and writes follow one order: beginTransfer first, then read or write, then a look at
 * the condition and the transfer state. Group lengths and padding depend on the syntax and length
 * encoding, so a check must use the same pair as the call that produced the values.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmContainerTestSupport.h"
#include "DcmTestSupport.h"

namespace {

// Puts a new element with this value into the item, replacing one of the same tag, which lets a
// test change a value by calling it again. The item keeps the element, so nothing is deleted here.
// A failed ASSERT leaves only this helper; the calling test goes on.
void putString(DcmItem& item, const DcmTagId& id, const char* value)
{
    DcmElement* e = nullptr;
    ASSERT_EQ(DC_Normal, dcmCreateElement(e, DcmTag(id), 0));
    e->putString(value);
    item.insert(e, true);
}

Uint32 uint32Of(DcmItem& item, const DcmTagId& id)
{
    DcmElement* e = elementOf(item, id);
    // The start value is what comes back when the element is missing or the read leaves the value
    // alone, so either case shows up as a mismatch against the small lengths the tests expect.
    Uint32 value = 0xDEADBEEF;
    if (e != nullptr)
        e->getUint32(value, 0);
    return value;
}

// Every group length element of the tree holds the encoded length of the
// rest of its group; answers the number of group length elements checked.
int checkGroupLengths(DcmItem& item, DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    int checked = 0;
    for (Uint32 i = 0; i < item.getElementCount(); ++i) {
        DcmElement* e = item.getElement(i);
        // Sequences are entered before the group length test below, because that test skips every
        // element whose element number is not 0000, sequences included.
        if (e->ident() == EVR_SQ) {
            DcmSequenceOfItems* sq = static_cast<DcmSequenceOfItems*>(e);
            for (Uint32 k = 0; k < sq->getItemCount(); ++k)
                checked += checkGroupLengths(*sq->getItem(k), syntax, encoding);
        }
        if (e->getETag() != 0x0000)
            continue;
        // The sum stops at the first element of another group, so it relies on the item keeping
        // its elements in tag order. For a group holding just an explicit VR name "Doe^John" it is
        // 8 header bytes plus 8 value bytes, 16. A group length with nothing behind it must be 0.
        Uint32 expected = 0;
        for (Uint32 j = i + 1; j < item.getElementCount() && item.getElement(j)->getGTag() == e->getGTag(); ++j)
            expected += item.getElement(j)->getEncodedLength(syntax, encoding);
        Uint32 value = 0;
        EXPECT_EQ(EVR_UL, e->ident());
        EXPECT_EQ(DC_Normal, e->getUint32(value, 0));
        EXPECT_EQ(expected, value) << e->getTag() << " in syntax " << syntax << " encoding " << encoding;
        ++checked;
    }
    return checked;
}

// A data set like a worklist entry: two groups at the top, a sequence whose
// items hold two groups and a nested sequence.
void fillWorklistLike(DcmDataset& dataset)
{
    putString(dataset, DCM_SpecificCharacterSet, "ISO_IR 100");
    putString(dataset, DCM_StudyDate, "20240101");
    putString(dataset, DCM_PatientsName, "Doe^John");
    putString(dataset, DCM_PatientID, "P1");
    DcmSequenceOfItems* sq = new DcmSequenceOfItems(DcmTag(DCM_ScheduledProcedureStepSequence), 0);
    for (const char* modality : {"MR", "CT"}) {
        DcmItem* item = new DcmItem;
        putString(*item, DCM_Modality, modality);
        putString(*item, DCM_PatientID, "INNER");
        DcmSequenceOfItems* inner = new DcmSequenceOfItems(DcmTag(DCM_ReferencedImageSequence), 0);
        DcmItem* innerItem = new DcmItem;
        putString(*innerItem, DCM_SOPClassUID, "1.2.3");
        putString(*innerItem, DCM_SOPInstanceUID, "1.2.3.4");
        inner->append(innerItem);
        item->insert(inner);
        sq->append(item);
    }
    dataset.insert(sq);
}

} // namespace

// With the end of data marked and no bytes given, the read is complete rather than waiting for
// more. There is nothing to detect a syntax from, so the original syntax stays unknown.
TEST(DcmDataset, EmptyStreamGivesAnEmptyDataSet)
{
    DcmDataset dataset;
    DcmMemoryStream stream(DCM_ReadMode);
    stream.markEndOfData();
    dataset.beginTransfer();
    EXPECT_EQ(DC_Normal, dataset.read(stream, TS_Unknown, GL_NoChange, 4096));
    EXPECT_EQ(TRS_Ready, dataset.getTransferState());
    EXPECT_EQ(0u, dataset.getElementCount());
    EXPECT_EQ(TS_Unknown, dataset.getOriginalXfer());
}

TEST(DcmDataset, DetectsTheTransferSyntaxFromTheFirstBytes)
{
    struct Case { std::vector<Uint8> bytes; DcmTransferSyntaxId expected; };
    // Both byte orders of the first tag are tried, then bytes 4 and 5 are looked at for a VR. 08
    // 00 05 00 is (0008,0005) in little endian; "CS" behind it makes the syntax explicit, while 0A
    // 00 00 00 there is a 4-byte length of 10 and makes it implicit. 33 33 33 33 reads the same in
    // either order and falls back to implicit little endian.
    const Case cases[] = {
        {{0x08, 0x00, 0x05, 0x00, 'C', 'S', 0x0A, 0x00}, TS_LittleEndianExplicit},
        {{0x00, 0x08, 0x00, 0x05, 'C', 'S', 0x00, 0x0A}, TS_BigEndianExplicit},
        {{0x08, 0x00, 0x05, 0x00, 0x0A, 0x00, 0x00, 0x00}, TS_LittleEndianImplicit},
        {{0x00, 0x08, 0x00, 0x16, 0x00, 0x00, 0x00, 0x0A}, TS_VirtualBigEndianImplicit},
        {{0x08, 0x00, 0x05, 0x00, 'Z', 'Z', 0x0A, 0x00}, TS_LittleEndianImplicit}, // no VR of the standard
        {{0x33, 0x33, 0x33, 0x33, 0x00, 0x00, 0x00, 0x00}, TS_LittleEndianImplicit}, // neither tag known
    };
    for (const Case& c : cases) {
        std::vector<Uint8> data = c.bytes;
        DcmMemoryStream stream(DCM_ReadMode);
        stream.attachBuffer(data.data(), static_cast<Uint32>(data.size()));
        EXPECT_EQ(c.expected, DcmDataset::checkTransferSyntax(stream));
        EXPECT_EQ(0u, stream.tell()); // the bytes stay in the stream
    }
}

// Runs the modes on one data set in turn, so each step starts from the group lengths the previous
// one left behind.
TEST(DcmDataset, GroupLengthsWithRecalcAndWithout)
{
    DcmDataset dataset;
    putString(dataset, DCM_SOPClassUID, "1.2.3");
    putString(dataset, DCM_StudyDate, "20240101");
    putString(dataset, DCM_PatientsName, "Doe^John");
    // Taken before any group length exists: 8 + 6 for the UID, whose 5 characters are padded to 6,
    // plus 8 + 8 for the date, 30 in all.
    const Uint32 group8 = elementOf(dataset, DCM_SOPClassUID)->getEncodedLength(TS_LittleEndianExplicit, LEN_Explicit)
                          + elementOf(dataset, DCM_StudyDate)->getEncodedLength(TS_LittleEndianExplicit, LEN_Explicit);

    // The second pass must find the group lengths of the first and keep one per group. The count
    // stays at 5, three values and two group lengths, and a group length does not count its own
    // bytes.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(DC_Normal, dataset.addGroupLengthElements(GL_With, PAD_NoChange, TS_LittleEndianExplicit,
                                                            LEN_Explicit, 0, 0, 0));
        EXPECT_EQ(5u, dataset.getElementCount());
        EXPECT_EQ(group8, uint32Of(dataset, DcmTagId(0x0008, 0x0000)));
        EXPECT_EQ(16u, uint32Of(dataset, DcmTagId(0x0010, 0x0000)));
    }
    EXPECT_EQ(2, checkGroupLengths(dataset, TS_LittleEndianExplicit, LEN_Explicit));

    // A value that changes: recalculation follows it.
    putString(dataset, DCM_PatientsName, "Doe^Johnathan");
    EXPECT_EQ(DC_Normal, dataset.addGroupLengthElements(GL_Recalc, PAD_NoChange, TS_LittleEndianExplicit,
                                                        LEN_Explicit, 0, 0, 0));
    // "Doe^Johnathan" has 13 characters, padded to 14; with the 8-byte header that gives 22
    // instead of 16.
    EXPECT_EQ(22u, uint32Of(dataset, DcmTagId(0x0010, 0x0000)));

    // Encoded lengths differ between syntaxes, so no group length can be computed for an unknown
    // one and the call is refused.
    EXPECT_EQ(DC_IllegalCall, dataset.addGroupLengthElements(GL_With, PAD_NoChange, TS_Unknown, LEN_Explicit, 0, 0, 0));
    EXPECT_EQ(DC_Normal, dataset.addGroupLengthElements(GL_Without, PAD_NoChange, TS_LittleEndianExplicit,
                                                        LEN_Explicit, 0, 0, 0));
    EXPECT_EQ(3u, dataset.getElementCount());
}

// The group length arrives as UN with four zero bytes, so both its VR and its value are wrong.
// Recalculation must exchange the element for a UL one and fill in 14, the 8 header bytes and 6
// value bytes of the UID.
TEST(DcmDataset, GroupLengthOfAnotherVRIsReplacedByUL)
{
    Encoder e(true);
    e.element(0x0008, 0x0000, "UN", std::string(4, '\0'));
    e.element(0x0008, 0x0016, "UI", "1.2.3" + std::string(1, '\0'));
    DcmDataset dataset;
    // Has to exist before the read, since the message is issued while reading.
    CerrCapture err;
    ASSERT_EQ(DC_Normal, readFromMemory(dataset, e.bytes, TS_LittleEndianExplicit, 0, nullptr, 4096, GL_Recalc));
    EXPECT_EQ("Info: DcmItem::addGroupLengthElements() Group Length found, which was not from type UL - "
              "corrected.\n",
              err.text());
    EXPECT_EQ(EVR_UL, elementOf(dataset, DcmTagId(0x0008, 0x0000))->ident());
    EXPECT_EQ(14u, uint32Of(dataset, DcmTagId(0x0008, 0x0000)));
}

TEST(DcmDataset, GroupLengthsAreRightInNestedSequences)
{
    for (DcmTransferSyntaxId syntax : {TS_LittleEndianImplicit, TS_LittleEndianExplicit, TS_BigEndianExplicit}) {
        // Undefined lengths add delimiters behind items and sequences, and explicit syntaxes use
        // other header sizes than implicit ones, so the outer group lengths differ between the six
        // combinations. Inner groups must be right before an outer sum can be.
        for (DcmLengthEncoding enc : {LEN_Explicit, LEN_Undefined}) {
            DcmDataset dataset;
            fillWorklistLike(dataset);
            std::vector<Uint8> out;
            dataset.beginTransfer();
            ASSERT_EQ(DC_Normal, writeToMemory(
                                     [&](DcmStream& s) {
                                         // GL_With makes the write add the group lengths to the
                                         // data set itself, which is why the tree can be checked
                                         // after the write as well as the bytes.
                                         return dataset.write(s, syntax, enc, GL_With, PAD_NoChange, 0, 0, 0);
                                     },
                                     out, 64));
            // Top: 0008, 0010, 0040; each item: 0008, 0010, 0008 inside.
            EXPECT_EQ(3 + 2 * (2 + 1), checkGroupLengths(dataset, syntax, enc));

            // What a reader finds: the same values.
            DcmDataset read;
            ASSERT_EQ(DC_Normal, readFromMemory(read, out, syntax, 16));
            EXPECT_EQ(3 + 2 * (2 + 1), checkGroupLengths(read, syntax, enc));

            // Without: none are left anywhere.
            EXPECT_EQ(DC_Normal, read.addGroupLengthElements(GL_Without, PAD_NoChange, syntax, enc, 0, 0, 0));
            EXPECT_EQ(0, checkGroupLengths(read, syntax, enc));
        }
    }
}

// Each case starts with a 10-byte element and an instance length that counts towards the total.
// The padding element costs a 12-byte header of its own, so the gap to the next multiple must hold
// at least that much; otherwise further multiples are added. For 100, 30 leaves a gap of 70, and
// 70 - 12 gives a padding value of 58.
TEST(DcmDataset, PaddingFillsToAMultiple)
{
    struct Case { Uint32 padLength; Uint32 instanceLength; DcmCondition result; Uint32 paddingValue; bool added; };
    const Case cases[] = {
        {8, 20, DC_Normal, 6, true},   // 30 -> 2 too few for a 12-byte header: 48
        {8, 22, DC_Normal, 0, false},  // 32 is a multiple
        {16, 20, DC_Normal, 6, true},  // 30 -> 2 -> 18 -> 6: 48
        {100, 20, DC_Normal, 58, true},
        {7, 20, DC_IllegalCall, 0, false},
    };
    for (const Case& c : cases) {
        DcmDataset dataset;
        putString(dataset, DCM_PatientID, "AB"); // 10 bytes
        const DcmCondition result = dataset.addGroupLengthElements(GL_NoChange, PAD_With, TS_LittleEndianExplicit,
                                                                   LEN_Explicit, c.padLength, 0, c.instanceLength);
        EXPECT_EQ(c.result, result) << c.padLength;
        DcmElement* padding = elementOf(dataset, DCM_DataSetTrailingPadding);
        EXPECT_EQ(c.added, padding != nullptr) << c.padLength;
        if (padding != nullptr) {
            EXPECT_EQ(c.paddingValue, padding->getLength());
            // Checks the rule itself and not just the expected value: for the first case 20 + 10 +
            // 12 + 6 = 48, a multiple of 8.
            EXPECT_EQ(0u, (c.instanceLength + dataset.getEncodedLength(TS_LittleEndianExplicit, LEN_Explicit))
                              % c.padLength);
        }
    }

    // A second pass replaces the padding; PAD_Without removes it.
    DcmDataset dataset;
    putString(dataset, DCM_PatientID, "AB");
    dataset.addGroupLengthElements(GL_NoChange, PAD_With, TS_LittleEndianExplicit, LEN_Explicit, 8, 0, 20);
    dataset.addGroupLengthElements(GL_NoChange, PAD_With, TS_LittleEndianExplicit, LEN_Explicit, 8, 0, 20);
    // Two elements are the patient ID and a single padding; a padding added beside the old one
    // would make three.
    EXPECT_EQ(2u, dataset.getElementCount());
    dataset.addGroupLengthElements(GL_NoChange, PAD_Without, TS_LittleEndianExplicit, LEN_Explicit, 8, 0, 20);
    EXPECT_EQ(1u, dataset.getElementCount());
}

// The bytes are explicit big endian and the read is told no syntax, so detection has to find it.
// Writing with TS_Unknown then falls back to the syntax found, and the output must equal the input
// byte for byte.
TEST(DcmDataset, WriteInTheSyntaxItWasReadIn)
{
    const std::vector<Uint8> bytes = Encoder(true, true).element(0x0010, 0x0020, "LO", "AB").bytes;
    DcmDataset dataset;
    ASSERT_EQ(DC_Normal, readFromMemory(dataset, bytes, TS_Unknown));
    EXPECT_EQ(TS_BigEndianExplicit, dataset.getOriginalXfer());
    std::vector<Uint8> out;
    dataset.beginTransfer();
    EXPECT_EQ(DC_Normal, writeToMemory(
                             [&](DcmStream& s) {
                                 return dataset.write(s, TS_Unknown, LEN_Explicit, GL_NoChange, PAD_NoChange, 0, 0, 0);
                             },
                             out));
    EXPECT_EQ(bytes, out);
    // The first argument is the syntax to write in, the second the old one. An unknown target is
    // refused here, although write accepts it by putting the original syntax in its place.
    EXPECT_TRUE(dataset.canWriteInSyntax(TS_LittleEndianImplicit, TS_Unknown));
    EXPECT_FALSE(dataset.canWriteInSyntax(TS_Unknown, TS_LittleEndianImplicit));

    std::ostringstream printed;
    dataset.print(printed);
    // Position 0 means the printed text begins with these lines; what follows the VR is left open.
    EXPECT_EQ(0u, printed.str().find("\n# Dicom-Data-Set\n# Used TransferSyntax: BigEndianExplicit\n(0010,0020) LO"))
        << printed.str();
}

// Runs each damaged input from memory and from a file, since the two kinds of stream learn in
// different ways that data has ended, yet must give the same condition.
TEST(DcmDataset, TruncatedAndMalformedDataGiveConditions)
{
    struct Case { const char* name; std::vector<Uint8> bytes; DcmTransferSyntaxId syntax; DcmCondition result; };
    // Data that ends too early gives DC_InvalidStream; tags or lengths that cannot stand where
    // they are give conditions of their own. In "item longer than the data" the lengths agree with
    // each other, 8 + 32 = 40, but just 10 bytes follow the item header. The huge length
    // 0xFFFFFFF0 is still a defined one, as undefined is 0xFFFFFFFF.
    const Case cases[] = {
        {"value cut short", Encoder(true).header(0x0010, 0x0020, "LO", 10).raw("ABCD").bytes,
         TS_LittleEndianExplicit, DC_InvalidStream},
        {"value missing after its header", Encoder(false).header(0x0010, 0x0020, "", 4).bytes,
         TS_LittleEndianImplicit, DC_InvalidStream},
        {"header cut short", Encoder(false).element(0x0010, 0x0020, "", "AB").tag(0x0010, 0x0030).u16(0).bytes,
         TS_LittleEndianImplicit, DC_InvalidStream},
        {"huge length", Encoder(true).header(0x0009, 0x1010, "OB", 0xFFFFFFF0).raw("ABCD").bytes,
         TS_LittleEndianExplicit, DC_InvalidStream},
        {"sequence without delimiter",
         Encoder(true).header(0x0008, 0x1140, "SQ", DCM_UndefinedLength).item(4).raw("ABCD").bytes,
         TS_LittleEndianExplicit, DC_InvalidStream},
        {"item without delimiter",
         Encoder(true).header(0x0008, 0x1140, "SQ", DCM_UndefinedLength).item(DCM_UndefinedLength)
             .element(0x0010, 0x0020, "LO", "AB").bytes,
         TS_LittleEndianExplicit, DC_InvalidStream},
        {"sequence longer than the data",
         Encoder(true).header(0x0008, 0x1140, "SQ", 100).item(0).bytes, TS_LittleEndianExplicit, DC_InvalidStream},
        {"item longer than the data",
         Encoder(false).header(0x0008, 0x1140, "", 40).item(32).element(0x0010, 0x0020, "", "AB").bytes,
         TS_LittleEndianImplicit, DC_InvalidStream},
        {"undefined length of a plain value", Encoder(false).header(0x0028, 0x0010, "", DCM_UndefinedLength).bytes,
         TS_LittleEndianImplicit, DC_CorruptedData},
        {"item tag at the top", Encoder(true).item(0).bytes, TS_LittleEndianExplicit, DC_InvalidTag},
        {"item delimiter at the top", Encoder(true).element(0x0010, 0x0020, "LO", "AB").itemEnd()
                                          .element(0x0010, 0x0030, "DA", "20240101").bytes,
         TS_LittleEndianExplicit, DC_CorruptedData},
        {"sequence delimiter at the top", Encoder(true).sequenceEnd().bytes, TS_LittleEndianExplicit,
         DC_SequenceEnd},
        {"fewer bytes than a header", {0x10, 0x00}, TS_Unknown, DC_InvalidStream},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (bool fromFile : {false, true}) {
            // Keeps the messages of the failing reads out of the test output; their text is not
            // compared.
            CerrCapture err;
            DcmDataset dataset;
            DcmCondition result;
            if (fromFile) {
                // The same file name is written anew for each case, and the stream is closed at
                // the end of this block before the next case needs it.
                const std::string name = dir.write("case.bin", c.bytes);
                DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
                dataset.beginTransfer();
                result = dataset.read(stream, c.syntax, GL_NoChange, 4096);
                dataset.endTransfer();
            } else {
                result = readFromMemory(dataset, c.bytes, c.syntax);
            }
            EXPECT_EQ(c.result, result) << c.name << (fromFile ? " (file)" : " (memory)");
            // A failed read must not leave the data set looking complete, whatever elements it had
            // taken in before the fault.
            EXPECT_NE(TRS_Ready, dataset.getTransferState()) << c.name;
        }
    }
}
