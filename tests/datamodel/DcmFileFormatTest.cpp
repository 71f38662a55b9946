/*
 * Builds DICOM files byte by byte or through DcmFileFormat, then checks what reading, writing,
 * validating and printing them gives. fileHead and the Encoder make inputs whose layout the tests
 * know exactly, readFile and writeFile run one transfer through a disk file, and readFromMemory
 * feeds the same bytes through a memory stream. Warnings are part of the expected result, so many
 * tests hold a CerrCapture over the read and compare its text. The later helpers reduce a read to
 * a ReadOutcome, so that two ways of reading can be compared as plain values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmMetaInfo.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmContainerTestSupport.h"
#include "DcmTestSupport.h"

namespace {

// Creates an element from the tag's own VR, fills it and hands it to the item; nothing here
// deletes it afterwards. The ASSERT leaves only this helper when it fails, so the calling test
// carries on without the element.
void putString(DcmItem& item, const DcmTagId& id, const char* value)
{
    DcmElement* e = nullptr;
    ASSERT_EQ(DC_Normal, dcmCreateElement(e, DcmTag(id), 0));
    e->putString(value);
    item.insert(e, true);
}

// Pads an odd-length UID with one null byte, since DICOM values have even length and UI is padded
// with null. For example the 17 characters of 1.2.840.10008.1.2 become 18 bytes, while a UID of
// even length is returned unchanged.
std::string uid(const char* text)
{
    std::string value(text);
    if (value.size() % 2 != 0)
        value += '\0';
    return value;
}

// Preamble, magic and a meta header in explicit VR little endian naming the
// syntax; groupLengthDelta changes the group length value written.
std::vector<Uint8> fileHead(const char* syntaxUID, int groupLengthDelta = 0, bool withGroupLength = true)
{
    // The elements after the group length go into an encoder of their own, because their total
    // size must be known before the group length in front of them can be written.
    Encoder meta(true);
    // The length is passed explicitly because the literal starts with a null byte and would
    // otherwise give an empty string.
    meta.element(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    meta.element(0x0002, 0x0010, "UI", uid(syntaxUID));
    Encoder head(true);
    head.raw(std::string(128, '\0')).raw("DICM");
    if (withGroupLength)
        head.header(0x0002, 0x0000, "UL", 4).u32(static_cast<Uint32>(meta.bytes.size() + groupLengthDelta));
    // For 1.2.840.10008.1.2 these are 14 bytes of version (12 of header, 2 of value) and 26 of
    // syntax UID (8 and 18), so the correct group length is 40. It does not count the 12 bytes of
    // the group length element itself.
    head.raw(meta.bytes);
    return head.bytes;
}

// Opens the file with random access, so a value longer than maxReadLength can stay in the file.
// The stream is gone when this returns, but such a value is loaded only on use, so the file on
// disk must outlive the reading of its values. TS_Unknown leaves it to the reader to find the
// syntax.
DcmCondition readFile(DcmFileFormat& file, const std::string& name, Uint32 maxReadLength = 4096)
{
    DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
    file.beginTransfer();
    const DcmCondition c = file.read(stream, TS_Unknown, GL_NoChange, maxReadLength);
    file.endTransfer();
    return c;
}

// Runs a whole write between beginTransfer and endTransfer and returns the condition of the write
// itself. The stream is closed before returning so that the caller can read the finished file back
// at once.
DcmCondition writeFile(DcmFileFormat& file, const std::string& name, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding = LEN_Explicit)
{
    DcmFileStream stream(name.c_str(), DCM_WriteMode, false);
    file.beginTransfer();
    const DcmCondition c = file.write(stream, syntax, encoding);
    file.endTransfer();
    stream.close();
    return c;
}

// Binary mode keeps line-end bytes as they are, which the byte-for-byte comparisons need. A file
// that cannot be opened gives an empty vector, not an error.
std::vector<Uint8> fileBytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<Uint8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(DcmFileFormat, ReadsPreambleMetaHeaderAndDataSet)
{
    std::vector<Uint8> bytes = fileHead("1.2.840.10008.1.2");
    // Implicit VR stores no VR in the element header, so the VR arguments stay empty here.
    Encoder body(false);
    body.element(0x0010, 0x0010, "", "Doe^John").element(0x0010, 0x0020, "", "P1");
    bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());

    TempDir dir;
    const std::string name = dir.write("with-meta.dcm", bytes);
    for (bool fromMemory : {false, true}) {
        DcmFileFormat file;
        CerrCapture err;
        // Chunks of 6 bytes are shorter than an 8-byte element header and far shorter than the 132
        // bytes of preamble and magic, so the reader must stop and resume in the middle of each of
        // them.
        const DcmCondition c = fromMemory ? readFromMemory(file, bytes, TS_Unknown, 6) : readFile(file, name);
        ASSERT_EQ(DC_Normal, c) << fromMemory;
        EXPECT_EQ("", err.text());
        DcmMetaInfo* meta = file.getMetaInfo();
        ASSERT_NE(nullptr, meta);
        EXPECT_TRUE(meta->isPreambleUsed());
        EXPECT_EQ(TS_LittleEndianExplicit, meta->getMetaSyntax());
        EXPECT_EQ(3u, meta->getElementCount());
        // Group length, version and syntax UID elements with their headers, 52 bytes in all.
        // Unlike the group length value of 40, this counts the group length element too.
        EXPECT_EQ(12u + 14u + 26u, meta->getLengthField());
        EXPECT_EQ(0, std::memcmp(meta->getPreamble() + 128, "DICM", 4));
        DcmDataset* dataset = file.getDataset();
        ASSERT_NE(nullptr, dataset);
        // The caller passed no syntax, so this one must come from the UID in the meta header,
        // although the meta header itself is explicit VR.
        EXPECT_EQ(TS_LittleEndianImplicit, dataset->getOriginalXfer());
        EXPECT_EQ("Doe^John", stringOf(*dataset, DCM_PatientsName));
        EXPECT_EQ("P1", stringOf(*dataset, DCM_PatientID));
    }
}

TEST(DcmFileFormat, FileWithoutPreambleOrMetaHeader)
{
    // With no meta header to name a syntax, the reader has to recognise implicit VR from the data
    // set bytes themselves.
    const std::vector<Uint8> bytes =
        Encoder(false).element(0x0008, 0x0005, "", "ISO_IR 100").element(0x0010, 0x0020, "", "P1").bytes;
    TempDir dir;
    DcmFileFormat file;
    ASSERT_EQ(DC_Normal, readFile(file, dir.write("bare.dcm", bytes)));
    // The meta header object exists even when the file has none; its absence shows as zero
    // elements and an unknown syntax, not as a null pointer.
    EXPECT_FALSE(file.getMetaInfo()->isPreambleUsed());
    EXPECT_EQ(0u, file.getMetaInfo()->getElementCount());
    EXPECT_EQ(TS_Unknown, file.getMetaInfo()->getMetaSyntax());
    EXPECT_EQ(TS_LittleEndianImplicit, file.getDataset()->getOriginalXfer());
    EXPECT_EQ("P1", stringOf(*file.getDataset(), DCM_PatientID));

    // A meta header right at the start, without preamble, is found too.
    std::vector<Uint8> noPreamble = fileHead("1.2.840.10008.1.2.1");
    // Drops the 128 preamble bytes and the 4 of the magic, so the file begins with the group
    // length element.
    noPreamble.erase(noPreamble.begin(), noPreamble.begin() + 132);
    const std::vector<Uint8> body = Encoder(true).element(0x0010, 0x0020, "LO", "P2").bytes;
    noPreamble.insert(noPreamble.end(), body.begin(), body.end());
    DcmFileFormat second;
    ASSERT_EQ(DC_Normal, readFile(second, dir.write("meta-only.dcm", noPreamble)));
    EXPECT_FALSE(second.getMetaInfo()->isPreambleUsed());
    EXPECT_EQ(3u, second.getMetaInfo()->getElementCount());
    EXPECT_EQ(TS_LittleEndianExplicit, second.getDataset()->getOriginalXfer());
    EXPECT_EQ("P2", stringOf(*second.getDataset(), DCM_PatientID));
}

TEST(DcmFileFormat, WrongMetaGroupLengthsOnlyWarn)
{
    // One wrong group length: delta is added to the correct value, and warning is the complete
    // text expected on the error stream, so a second message would fail the case as well.
    struct Case { const char* name; int delta; bool withGroupLength; const char* warning; };
    const Case cases[] = {
        {"2 bytes too small", -2, true, "Warning: DcmMetaInfo::readBlock(): Group Length of Meta Information Header has incorrect Value!\n"},
        // The meta header still ends with group 0002: the data set is in
        // another syntax and must not be read as meta elements.
        {"too large", 40, true, "Warning: DcmMetaInfo::readBlock(): Group Length of Meta Information Header has incorrect Value!\n"},
        {"missing", 0, false, "Warning: DcmMetaInfo::readGroupLength(): No Group Length available in Meta Information Header\n"},
    };
    for (const Case& c : cases) {
        // The correct length is 40. A delta of -2 gives 38, which ends inside the syntax UID
        // value; a delta of 40 gives 80, which claims 40 bytes past the meta header although the
        // data set holds only 28 (18 and 10).
        std::vector<Uint8> bytes = fileHead("1.2.840.10008.1.2", c.delta, c.withGroupLength);
        const std::vector<Uint8> body =
            Encoder(false).element(0x0008, 0x0005, "", "ISO_IR 100").element(0x0010, 0x0020, "", "P1").bytes;
        bytes.insert(bytes.end(), body.begin(), body.end());
        TempDir dir;
        DcmFileFormat file;
        CerrCapture err;
        ASSERT_EQ(DC_Normal, readFile(file, dir.write("meta.dcm", bytes))) << c.name;
        EXPECT_EQ(c.warning, err.text()) << c.name;
        EXPECT_EQ(c.withGroupLength ? 3u : 2u, file.getMetaInfo()->getElementCount()) << c.name;
        // Both data set elements must still be there: if the reader trusted the excessive length,
        // it would take them for meta elements, and with the short one it would start the data set
        // two bytes early.
        EXPECT_EQ(2u, file.getDataset()->getElementCount()) << c.name;
        EXPECT_EQ("P1", stringOf(*file.getDataset(), DCM_PatientID)) << c.name;
    }
}

TEST(DcmFileFormat, ValidateMetaInfoFillsTheMetaHeader)
{
    DcmFileFormat file;
    putString(*file.getDataset(), DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
    putString(*file.getDataset(), DCM_SOPInstanceUID, "1.2.3.4.5.6");
    EXPECT_EQ(DC_Normal, file.validateMetaInfo(TS_LittleEndianExplicit));
    DcmMetaInfo& meta = *file.getMetaInfo();
    EXPECT_EQ("1.2.840.10008.5.1.4.1.1.7", stringOf(meta, DCM_MediaStorageSOPClassUID));
    EXPECT_EQ("1.2.3.4.5.6", stringOf(meta, DCM_MediaStorageSOPInstanceUID));
    EXPECT_EQ("1.2.840.10008.1.2.1", stringOf(meta, DCM_TransferSyntaxUID));
    EXPECT_EQ("1.2.999.0.4401882.3.0.3.4.1", stringOf(meta, DCM_ImplementationClassUID));
    EXPECT_EQ("TALEN_ORVIK_341", stringOf(meta, DCM_ImplementationVersionName));
    Uint8* version = nullptr;
    ASSERT_EQ(DC_Normal, elementOf(meta, DCM_FileMetaInformationVersion)->getUint8Array(version));
    EXPECT_EQ(0x00, version[0]);
    EXPECT_EQ(0x01, version[1]);
    Uint32 groupLength = 0;
    elementOf(meta, DCM_FileMetaInformationGroupLength)->getUint32(groupLength, 0);
    Uint32 expected = 0;
    // Starts at 1 because element 0 is the group length, whose value counts only the bytes that
    // follow it. The sum uses explicit VR little endian, the encoding of a meta header whatever
    // the syntax of the data set.
    for (Uint32 i = 1; i < meta.getElementCount(); ++i)
        expected += meta.getElement(i)->getEncodedLength(TS_LittleEndianExplicit, LEN_Explicit);
    EXPECT_EQ(expected, groupLength);
    EXPECT_EQ(7u, meta.getElementCount());

    // Without the UIDs in the data set: the default class and a new instance.
    DcmFileFormat bare;
    bare.validateMetaInfo(TS_LittleEndianImplicit);
    EXPECT_EQ("1.2.999.0.4401882.3.1.0.1", stringOf(*bare.getMetaInfo(), DCM_MediaStorageSOPClassUID));
    // Only the prefix is checked, since the rest of a newly made instance UID is not fixed; a find
    // result of 0 means the UID starts with it.
    EXPECT_EQ(0u, stringOf(*bare.getMetaInfo(), DCM_MediaStorageSOPInstanceUID).find("1.2.999.0.4401882.3.4."));
}

TEST(DcmFileFormat, UnknownMetaHeaderVersionIsMerged)
{
    DcmFileFormat file;
    DcmOtherByteOtherWord* version = new DcmOtherByteOtherWord(DcmTag(DCM_FileMetaInformationVersion), 0);
    // The warning prints the second byte first, so these two bytes appear as 0x0200 and the
    // supported pair 0x00, 0x01 as 0x0100.
    const Uint8 bytes[2] = {0x00, 0x02};
    version->putUint8Array(bytes, 2);
    file.getMetaInfo()->insert(version);
    CerrCapture err;
    file.validateMetaInfo(TS_LittleEndianExplicit);
    EXPECT_EQ("Warning: dcfilefo: unknown Version of MetaHeader detected: 0x0200 supported: 0x0100\n", err.text());
    Uint8* merged = nullptr;
    elementOf(*file.getMetaInfo(), DCM_FileMetaInformationVersion)->getUint8Array(merged);
    EXPECT_EQ(0x00, merged[0]);
    // The foreign bit 0x02 is kept and the supported bit 0x01 is added, which gives 0x03.
    EXPECT_EQ(0x03, merged[1]);
}

// A transfer syntax UID read under another VR (a non-standard VR field
// makes it a plain byte element) must not survive a write: the file would
// name no syntax, or a wrong one, for the data set that follows.
TEST(DcmFileFormat, AlwaysWrittenMetaValuesOfAnotherVRAreReplaced)
{
    // Names implicit little endian while the test writes big endian, so a stale value that
    // survives shows up both in the UID comparison and when the file is read back.
    const std::string stale = uid("1.2.840.10008.1.2");
    struct Case
    {
        const char* name;
        // Returns a new element that the caller passes on to the meta header. The lambdas below
        // capture nothing, which is what lets them convert to this plain function pointer.
        DcmElement* (*make)(const std::string& value);
    };
    const Case cases[] = {
        {"short string", [](const std::string& value) -> DcmElement* {
             DcmElement* e = new DcmShortString(DcmTag(DCM_TransferSyntaxUID, DcmValueRepresentation(EVR_SH)), 0);
             // putString sees the text only up to the first null, so the pad byte of the UID is
             // dropped here, while the byte case below passes all 18 bytes.
             e->putString(value.c_str());
             return e;
         }},
        {"bytes", [](const std::string& value) -> DcmElement* {
             DcmElement* e =
                 new DcmOtherByteOtherWord(DcmTag(DCM_TransferSyntaxUID, DcmValueRepresentation(EVR_OB)), 0);
             e->putUint8Array(reinterpret_cast<const Uint8*>(value.data()), static_cast<Uint32>(value.size()));
             return e;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcmFileFormat file;
        putString(*file.getDataset(), DCM_PatientsName, "Doe^John");
        file.getMetaInfo()->insert(c.make(stale), true);
        // A second element under another VR than usual, this time left without a value, which the
        // write has to replace with the implementation's own version name.
        DcmElement* version =
            new DcmLongString(DcmTag(DCM_ImplementationVersionName, DcmValueRepresentation(EVR_LO)), 0);
        file.getMetaInfo()->insert(version, true);

        TempDir dir;
        const std::string name = dir.path("out.dcm");
        ASSERT_EQ(DC_Normal, writeFile(file, name, TS_BigEndianExplicit));
        DcmElement* written = elementOf(*file.getMetaInfo(), DCM_TransferSyntaxUID);
        ASSERT_NE(nullptr, written);
        // The element must have been exchanged, not just given a new value: a UID stored under the
        // old VR would have the right text but the wrong type.
        EXPECT_EQ(EVR_UI, written->ident());
        EXPECT_EQ("1.2.840.10008.1.2.2", stringOf(*file.getMetaInfo(), DCM_TransferSyntaxUID));
        EXPECT_EQ("TALEN_ORVIK_341", stringOf(*file.getMetaInfo(), DCM_ImplementationVersionName));

        DcmFileFormat read;
        // Reading back proves that the UID on disk matches the encoding of the data set, since the
        // reader chooses the syntax by that UID.
        ASSERT_EQ(DC_Normal, readFile(read, name));
        EXPECT_EQ(TS_BigEndianExplicit, read.getDataset()->getOriginalXfer());
        EXPECT_EQ("1.2.840.10008.1.2.2", stringOf(*read.getMetaInfo(), DCM_TransferSyntaxUID));
        EXPECT_EQ("Doe^John", stringOf(*read.getDataset(), DCM_PatientsName));
    }
}

TEST(DcmFileFormat, RefusedOperations)
{
    DcmFileFormat file;
    struct Case { const char* message; DcmCondition result; };
    CerrCapture err;
    EXPECT_EQ(DC_IllegalCall, file.clear());
    EXPECT_EQ(nullptr, file.remove(0u));
    EXPECT_EQ(nullptr, file.remove(file.getDataset()));
    DcmItem extra;
    EXPECT_EQ(DC_IllegalCall, file.insert(&extra, 0u));
    EXPECT_EQ("Warning: illegal call of DcmFileFormat::clear()\n"
              "Warning: illegal call of DcmFileFormat::remove(Uint32)\n"
              "Warning: illegal call of DcmFileFormat::remove(DcmItem*)\n"
              "Warning: illegal call of DcmFileFormat::insert(DcmItem*,Uin32)\n",
              err.text());
    // The refused calls must leave both parts in place; the null results of remove mean that
    // nothing was taken out.
    EXPECT_NE(nullptr, file.getMetaInfo());
    EXPECT_NE(nullptr, file.getDataset());

    TempDir dir;
    // A second capture, opened while the first is still alive, so that the text compared below
    // holds only the message of the write and not the four warnings before it.
    CerrCapture writeErr;
    EXPECT_EQ(DC_IllegalCall, writeFile(file, dir.path("bi.dcm"), TS_VirtualBigEndianImplicit));
    EXPECT_EQ("Error: DcmFileFormat::write() illegal TransferSyntax(BI) used\n", writeErr.text());
    EXPECT_EQ(DC_IllegalCall, writeFile(file, dir.path("unknown.dcm"), TS_Unknown));
}

TEST(DcmFileFormat, WriteAndReadBackInEverySyntax)
{
    for (DcmTransferSyntaxId syntax : {TS_LittleEndianImplicit, TS_LittleEndianExplicit, TS_BigEndianExplicit}) {
        DcmFileFormat file;
        DcmDataset& dataset = *file.getDataset();
        putString(dataset, DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
        putString(dataset, DCM_SOPInstanceUID, "1.2.3.4.5.6");
        putString(dataset, DCM_PatientsName, "Doe^John");
        DcmUnsignedShort* rows = new DcmUnsignedShort(DcmTag(DCM_Rows), 0);
        // Two different bytes, so a missed or doubled byte swap would read back as 0x0201.
        rows->putUint16(0x0102, 0);
        dataset.insert(rows);
        DcmOtherByteOtherWord* big = new DcmOtherByteOtherWord(DcmTag(DcmTagId(0x0009, 0x1010), DcmValueRepresentation(EVR_OB)), 0);
        // 5000 bytes lie above the 4096 that readFile uses as its default limit, so this value is
        // the one left in the file on reading. The pattern takes i * 13 modulo 256, so
        // neighbouring bytes differ and a shifted block is noticed.
        std::vector<Uint8> value(5000);
        for (size_t i = 0; i < value.size(); ++i)
            value[i] = static_cast<Uint8>(i * 13);
        big->putUint8Array(value.data(), 5000);
        dataset.insert(big);

        TempDir dir;
        const std::string name = dir.path("out.dcm");
        ASSERT_EQ(DC_Normal, writeFile(file, name, syntax)) << syntax;
        const std::vector<Uint8> written = fileBytes(name);
        // Checked first because the comparison below reads bytes 128 to 131.
        ASSERT_GT(written.size(), 132u);
        EXPECT_EQ(0, std::memcmp(written.data() + 128, "DICM", 4));

        DcmFileFormat read;
        ASSERT_EQ(DC_Normal, readFile(read, name)) << syntax;
        EXPECT_EQ(syntax, read.getDataset()->getOriginalXfer());
        EXPECT_EQ(DcmTransferSyntax(syntax).getUID(), stringOf(*read.getMetaInfo(), DCM_TransferSyntaxUID));
        EXPECT_EQ("Doe^John", stringOf(*read.getDataset(), DCM_PatientsName));
        Uint16 rowsValue = 0;
        elementOf(*read.getDataset(), DCM_Rows)->getUint16(rowsValue, 0);
        EXPECT_EQ(0x0102, rowsValue);
        // The long value stayed in the file until it is used.
        DcmElement* readBig = elementOf(*read.getDataset(), DcmTagId(0x0009, 0x1010));
        ASSERT_NE(nullptr, readBig);
        EXPECT_TRUE(readBig->valueInFile());
        Uint8* loaded = nullptr;
        // Asking for the bytes loads them from disk, long after the stream in readFile was closed.
        // The directory is declared before the read object and so is still there.
        ASSERT_EQ(DC_Normal, readBig->getUint8Array(loaded));
        EXPECT_EQ(0, std::memcmp(loaded, value.data(), value.size()));

        // Written again it gives the same bytes.
        const std::string again = dir.path("again.dcm");
        ASSERT_EQ(DC_Normal, writeFile(read, again, syntax));
        EXPECT_EQ(written, fileBytes(again)) << syntax;

        // The same file through a memory stream in small chunks.
        DcmFileFormat fromMemory;
        // In chunks of 64 bytes the 5000-byte value arrives over many separate fills, and the
        // preamble over more than one.
        ASSERT_EQ(DC_Normal, readFromMemory(fromMemory, written, TS_Unknown, 64));
        EXPECT_EQ(syntax, fromMemory.getDataset()->getOriginalXfer());
        EXPECT_EQ(5u, fromMemory.getDataset()->getElementCount());
    }
}

TEST(DcmFileFormat, TruncatedFilesGiveConditions)
{
    DcmFileFormat file;
    DcmDataset& dataset = *file.getDataset();
    putString(dataset, DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
    putString(dataset, DCM_PatientsName, "Doe^John");
    DcmSequenceOfItems* sq = new DcmSequenceOfItems(DcmTag(DCM_ScheduledProcedureStepSequence), 0);
    DcmItem* item = new DcmItem;
    putString(*item, DCM_Modality, "MR");
    sq->append(item);
    dataset.insert(sq);
    putString(dataset, DCM_PatientID, "P1");

    for (DcmLengthEncoding enc : {LEN_Explicit, LEN_Undefined}) {
        TempDir dir;
        const std::string name = dir.path("full.dcm");
        ASSERT_EQ(DC_Normal, writeFile(file, name, TS_LittleEndianExplicit, enc));
        const std::vector<Uint8> full = fileBytes(name);

        // Where the file may end: after the meta header or after a whole
        // data set element.
        // A file that ends right after its preamble holds nothing.
        std::set<size_t> boundaries = {132};
        // Taken from the object after it was written, so the length includes the meta elements
        // that the write itself filled in.
        size_t position = 132 + file.getMetaInfo()->getLength(TS_LittleEndianExplicit, enc);
        boundaries.insert(position);
        for (Uint32 i = 0; i < dataset.getElementCount(); ++i) {
            // Only the ends of top-level elements count. A cut after a complete element or item
            // inside the sequence is still an error, because the sequence around it is unfinished.
            position += dataset.getElement(i)->getEncodedLength(TS_LittleEndianExplicit, enc);
            boundaries.insert(position);
        }
        // Ties the computed boundaries to the real file; if the lengths did not add up, the loop
        // below would judge cuts by wrong positions.
        ASSERT_EQ(full.size(), position);

        // Tries each proper prefix of the file. Below 132 bytes the read is run but its condition
        // is left open, as such a piece is not recognisable as a file with a preamble.
        for (size_t cut = 1; cut < full.size(); ++cut) {
            const std::vector<Uint8> part(full.begin(), full.begin() + cut);
            DcmFileFormat read;
            CerrCapture err;
            const DcmCondition c = readFile(read, dir.write("cut.dcm", part));
            if (boundaries.count(cut) != 0) {
                EXPECT_EQ(DC_Normal, c) << cut;
            } else if (cut >= 132) {
                EXPECT_NE(DC_Normal, c) << "cut at " << cut << " of " << full.size() << " enc " << enc;
            }
        }
    }
}

namespace {

// What a read of a file gives: its condition, what it wrote to the error
// stream and the whole tree with every value loaded.
struct ReadOutcome
{
    DcmCondition condition = DC_Normal;
    std::string messages;
    std::string tree;
};

std::string printedTree(DcmFileFormat& file)
{
    // Values are loaded before printing so that the text depends on the data alone and not on
    // which values a read happened to leave unloaded.
    file.loadAllValues();
    std::ostringstream out;
    file.print(out, true);
    return out.str();
}

// Without random access, as a memory stream has none: the stream then
// neither leaves long values in the file nor judges lengths by its size.
ReadOutcome readThroughFile(const std::string& name, Uint32 maxReadLength)
{
    ReadOutcome outcome;
    DcmFileFormat file;
    {
        CerrCapture err;
        DcmFileStream stream(name.c_str(), DCM_ReadMode, false);
        file.beginTransfer();
        outcome.condition = file.read(stream, TS_Unknown, GL_NoChange, maxReadLength);
        file.endTransfer();
        outcome.messages = err.text();
    }
    outcome.tree = printedTree(file);
    return outcome;
}

// Mirrors readThroughFile step for step, with the same limit and the same order of capture and
// printing, so that a difference between two outcomes can come only from the kind of stream.
ReadOutcome readThroughMemory(const std::vector<Uint8>& bytes, Uint32 maxReadLength)
{
    ReadOutcome outcome;
    DcmFileFormat file;
    {
        CerrCapture err;
        outcome.condition = readFromMemory(file, bytes, TS_Unknown, 0, nullptr, maxReadLength);
        outcome.messages = err.text();
    }
    outcome.tree = printedTree(file);
    return outcome;
}

// A data set of the kinds of element a file holds, with the odd ones among
// them: text, numbers and tags, empty and odd-length values, a VR outside
// the standard, unknown and private tags, a group length, two elements out
// of order and a doubled one, a sequence of defined and one of undefined
// length, and long values that reach past the stream's first read.
std::vector<Uint8> mixedDataSet(bool explicitVR, bool bigEndian)
{
    // The nested encoders below take the same two flags, because the items of a sequence share the
    // encoding of the data set around them.
    Encoder e(explicitVR, bigEndian);
    e.element(0x0008, 0x0005, "CS", "ISO_IR 100");
    e.element(0x0008, 0x0016, "UI", uid("1.2.840.10008.5.1.4.31"));
    e.element(0x0008, 0x0020, "DA", "20240310");
    e.element(0x0008, 0x0030, "TM", "0930");
    e.element(0x0008, 0x0050, "SH", "");
    e.element(0x0008, 0x0090, "PN", "ODD");
    // A VR outside the standard takes the long length field.
    e.tag(0x0009, 0x0010).raw("ZZ").u16(0).u32(8).raw("PRIVATE ");
    e.header(0x0009, 0x1001, "US", 2).u16(513);
    e.header(0x0010, 0x0000, "UL", 4).u32(46);
    e.element(0x0010, 0x0010, "PN", "DOE^JOHN");
    e.element(0x0010, 0x0020, "LO", "PID00001");
    // Group 0008 after group 0010 breaks the ascending tag order, and the two elements (0010,0040)
    // that follow it are the doubled one.
    e.element(0x0008, 0x0060, "CS", "MR");
    e.element(0x0010, 0x0040, "CS", "F ");
    e.element(0x0010, 0x0040, "CS", "M ");
    e.element(0x0010, 0x1010, "AS", "042Y");
    e.header(0x0018, 0x0088, "DS", 4).raw("1.5 ");
    e.header(0x0020, 0x0013, "IS", 2).raw("7 ");
    e.header(0x0028, 0x0010, "US", 2).u16(512);
    // As a signed 16-bit number 0xFFF0 is -16, so reading it as unsigned would show in the printed
    // tree.
    e.header(0x0028, 0x0106, "SS", 2).u16(0xFFF0);
    // 70000 does not fit into 16 bits, so both halves of the value carry data.
    e.header(0x0028, 0x9001, "UL", 4).u32(70000);
    e.header(0x0018, 0x9087, "FD", 8).u32(0).u32(0x40590000);
    // The bit pattern of the float 1.0.
    e.header(0x0018, 0x9089, "FL", 4).u32(0x3F800000);
    // A tag value is written as two 16-bit halves, since byte order applies to group and element
    // separately and not to the four bytes as a whole.
    e.header(0x0020, 0x9165, "AT", 4).u16(0x0010).u16(0x0020);
    e.element(0x0020, 0x4000, "LT", std::string(3000, 'L'));
    e.element(0x0032, 0x4000, "LT", std::string(3001, 'K'));
    e.element(0x0040, 0x0280, "ST", std::string(2500, 'S'));
    // The item content is encoded on its own first, as its size must stand in the item header
    // before it. The same bytes then serve both sequences.
    Encoder step(explicitVR, bigEndian);
    step.element(0x0008, 0x0060, "CS", "MR");
    step.element(0x0040, 0x0001, "AE", "MR1 ");
    step.element(0x0040, 0x0002, "DA", "20240310");
    Encoder sequence(explicitVR, bigEndian);
    sequence.item(static_cast<Uint32>(step.bytes.size())).raw(step.bytes);
    e.header(0x0040, 0x0100, "SQ", static_cast<Uint32>(sequence.bytes.size())).raw(sequence.bytes);
    e.header(0x0040, 0x0275, "SQ", DCM_UndefinedLength);
    // With undefined lengths the reader can find the end only by the item and sequence delimiters,
    // which is why both are written here and not in the sequence above.
    e.item(DCM_UndefinedLength).raw(step.bytes).itemEnd().sequenceEnd();
    e.element(0x0040, 0x1001, "SH", "RP0001");
    e.element(0x0040, 0x2400, "UT", std::string(1200, 'U'));
    e.header(0x0041, 0x1010, "UN", 6).raw("abcdef");
    e.element(0x7777, 0x0010, "LO", "UNKNOWN ");
    return e.bytes;
}

} // namespace

// A file stream reads the usual element of a file by a shorter way than a
// memory stream does; over the same bytes the two give the same condition,
// the same messages and the same data.  A file in each of three syntaxes
// with the cases of the reader, and 399 copies of each with bytes
// of their headers corrupted, read with short and long values kept back.
TEST(DcmFileFormat, FileAndMemoryReadsAgreeOnEveryInput)
{
    struct Base
    {
        const char* syntax;
        bool explicitVR;
        bool bigEndian;
    };
    const Base bases[] = {{"1.2.840.10008.1.2.1", true, false},
                          {"1.2.840.10008.1.2", false, false},
                          {"1.2.840.10008.1.2.2", true, true}};
    TempDir dir;
    const std::string name = dir.path("input.dcm");
    // The fixed seed makes the corrupted copies repeat from run to run, so the variant number in a
    // failure message identifies its input.
    std::mt19937 random(20261226);
    int compared = 0;
    for (const Base& base : bases) {
        std::vector<Uint8> original = fileHead(base.syntax);
        const std::vector<Uint8> data = mixedDataSet(base.explicitVR, base.bigEndian);
        original.insert(original.end(), data.begin(), data.end());
        // Variant 0 is the intact file; the other 399 are corrupted copies of it, each made from
        // the original and not from the copy before.
        for (int variant = 0; variant < 400; ++variant) {
            std::vector<Uint8> bytes = original;
            if (variant > 0) {
                // Corrupt a few bytes where the headers are dense.
                const int changes = 1 + static_cast<int>(random() % 3);
                // Overwrites one to three bytes at offsets 132 to 831: the preamble and magic stay
                // intact, while the meta header and the first part of the data set can be hit. The
                // data set holds several thousand bytes of text, so the offset stays within the
                // buffer.
                for (int c = 0; c < changes; ++c)
                    bytes[132 + random() % 700] = static_cast<Uint8>(random());
            }
            {
                // The block closes the stream, so the bytes are on disk before the file is opened
                // for reading.
                std::ofstream out(name, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
            // 64 lies below the long texts of the data set, 4096 above the longest of them (3001),
            // and the last is the largest value a Uint32 can hold.
            for (const Uint32 maxReadLength : {Uint32(64), Uint32(4096), Uint32(0xFFFFFFFF)}) {
                const ReadOutcome fromFile = readThroughFile(name, maxReadLength);
                const ReadOutcome fromMemory = readThroughMemory(bytes, maxReadLength);
                // The condition is compared first, then messages and tree; ASSERT ends the test at
                // the first mismatch, before the next variant overwrites the file.
                ASSERT_EQ(fromMemory.condition, fromFile.condition) << base.syntax << " variant " << variant;
                ASSERT_EQ(fromMemory.messages, fromFile.messages) << base.syntax << " variant " << variant << " cond " << fromFile.condition << " size " << bytes.size() << "\n" << fromMemory.tree.substr(0, 3000) << "\n-----\n" << fromFile.tree.substr(0,3000);
                ASSERT_EQ(fromMemory.tree, fromFile.tree) << base.syntax << " variant " << variant;
                ++compared;
            }
        }
    }
    // 3 syntaxes times 400 variants times 3 limits; the count shows that no combination was
    // skipped.
    EXPECT_EQ(3600, compared);
}

TEST(DcmFileFormat, PrintShowsBothParts)
{
    DcmFileFormat file;
    putString(*file.getDataset(), DCM_PatientID, "P1");
    // Fills the meta header, which would otherwise have no syntax or version name to print.
    file.validateMetaInfo(TS_LittleEndianExplicit);
    std::ostringstream out;
    file.print(out);
    const std::string text = out.str();
    // A position of 0 means the output begins with this text, so nothing may be printed before the
    // file heading.
    EXPECT_EQ(0u, text.find("\n# Dicom-File-Format\n\n# Dicom-Meta-Information-Header\n# Used TransferSyntax: "
                            "LittleEndianExplicit\n"));
    // The data set was built in memory and never read, so its syntax prints as unknown even though
    // validateMetaInfo was given one for the meta header.
    EXPECT_NE(std::string::npos, text.find("# Dicom-Data-Set\n# Used TransferSyntax: UnknownTransferSyntax\n"));
    EXPECT_NE(std::string::npos, text.find("[TALEN_ORVIK_341]"));
    EXPECT_NE(std::string::npos, text.find("[P1]"));
}
