/*
 * Builds the DICOM files of the benchmarks, writes them to a scratch directory and keeps their
 * names, sizes and element counts, and for the single-file fixtures also the encoded data set. The
 * three functions at the end are the entry points; each makes its fixture on the first call and
 * hands out the same static object afterwards, even when making it failed. For a single file, a
 * fill function builds the data set, makeFixture counts and writes it, and loadDatasetBytes cuts
 * the data set back out of the written file. Failures are left as text in the fixture's error
 * field, which callers have to look at before using the rest.
 */
#include "bench/datamodel/DatamodelFixtures.h"

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "bench/support/BenchScratchDir.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmPixelData.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"

namespace {

// Puts an element of the tag's dictionary VR with a text value; false when
// the element cannot be made or placed.
bool putText(DcmItem& item, const DcmTagId& tag, const std::string& text)
{
    DcmElement* element = nullptr;
    if (dcmCreateElement(element, DcmTag(tag), 0) != DC_Normal || element == nullptr) {
        delete element;
        return false;
    }
    // The element belongs to this function until insert succeeds, so each failure path deletes it.
    // After success the item owns it, and deleting it here would free it twice.
    if (element->putString(text.c_str()) != DC_Normal || item.insert(element, true) != DC_Normal) {
        delete element;
        return false;
    }
    return true;
}

// Works and cleans up like putText, but sets the value as a 16-bit number instead of text.
bool putNumber(DcmItem& item, const DcmTagId& tag, Uint16 number)
{
    DcmElement* element = nullptr;
    if (dcmCreateElement(element, DcmTag(tag), 0) != DC_Normal || element == nullptr) {
        delete element;
        return false;
    }
    if (element->putUint16(number, 0) != DC_Normal || item.insert(element, true) != DC_Normal) {
        delete element;
        return false;
    }
    return true;
}

std::string numbered(const char* prefix, Uint32 n)
{
    // Zero-padding to eight digits keeps the values equally long, and with them the entries:
    // prefix P and 42 give P00000042. The buffer holds the longest prefix used here, 12
    // characters, with up to ten digits and the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%s%08u", prefix, static_cast<unsigned>(n));
    return text;
}

// The attributes of worklist entry number n, with values that differ from
// entry to entry, put into entry: patient and order, and one scheduled
// procedure step in a sequence.
bool fillWorklistEntry(DcmItem& entry, Uint32 n)
{
    std::unique_ptr<DcmItem> step(new DcmItem());
    static const char* const modalities[] = {"CT", "MR", "US", "CR"};
    // The chain stops at the first element that fails. Modality and station repeat while the
    // identifiers stay distinct: entry 17 is an MR (17 % 4 = 1) on STATION00000001 (17 % 16 = 1)
    // with accession number A00000017.
    const bool ok =
        putText(*step, DCM_Modality, modalities[n % 4])
        && putText(*step, DCM_ScheduledStationAETitle, numbered("STATION", n % 16))
        && putText(*step, DCM_ScheduledProcedureStepStartDate, "20240115")
        && putText(*step, DCM_ScheduledProcedureStepStartTime, "083000")
        && putText(*step, DCM_ScheduledPerformingPhysiciansName, "Jones^Robert")
        && putText(*step, DCM_ScheduledProcedureStepDescription, "Chest without contrast")
        && putText(*step, DCM_ScheduledProcedureStepID, numbered("SPS", n))
        && putText(*step, DCM_ScheduledProcedureStepLocation, "Room 3")
        && putText(entry, DCM_SpecificCharacterSet, "ISO_IR 100")
        && putText(entry, DCM_AccessionNumber, numbered("A", n))
        && putText(entry, DCM_ReferringPhysiciansName, "Smith^Anne")
        && putText(entry, DCM_PatientsName, numbered("Patient^Test", n))
        && putText(entry, DCM_PatientID, numbered("P", n))
        && putText(entry, DCM_PatientsBirthDate, "19700101")
        && putText(entry, DCM_PatientsSex, (n & 1) ? "F" : "M")
        && putText(entry, DCM_PatientsWeight, "72.5")
        && putText(entry, DCM_AdmissionID, numbered("ADM", n))
        && putText(entry, DCM_StudyInstanceUID, "2.25.1000000" + std::to_string(n))
        && putText(entry, DCM_RequestedProcedureDescription, "CT chest")
        && putText(entry, DCM_RequestedProcedureID, numbered("RP", n))
        && putText(entry, DCM_RequestedProcedurePriority, "ROUTINE");
    // A failed entry keeps the elements already put into it; the callers discard it whole.
    if (!ok)
        return false;
    std::unique_ptr<DcmSequenceOfItems> steps(
        new DcmSequenceOfItems(DcmTag(DCM_ScheduledProcedureStepSequence), 0));
    if (steps->append(step.get()) != DC_Normal)
        return false;
    // Given up only after append succeeded, since the sequence owns the step from then on.
    // Releasing earlier would leak it on failure, and not releasing it would free it twice. The
    // sequence itself is handed to the entry in the same way.
    step.release();
    if (entry.insert(steps.get()) != DC_Normal)
        return false;
    steps.release();
    return true;
}

// Worklist entry number n as an item of its own.
DcmItem* makeWorklistEntry(Uint32 n)
{
    std::unique_ptr<DcmItem> entry(new DcmItem());
    // The caller owns the result. On failure it is null, and the half-filled item is freed here.
    return fillWorklistEntry(*entry, n) ? entry.release() : nullptr;
}

// Fills the data set with about as many entries as make up WorklistFileTarget bytes, judging by
// the encoded size of the first one.
bool fillWorklist(DcmDataset& dataset, DatamodelFixture& fixture)
{
    if (!putText(dataset, DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7")
        || !putText(dataset, DCM_SOPInstanceUID, "2.25.4242")
        || !putText(dataset, DCM_PatientsName, "Worklist^Bench")) {
        fixture.error = "cannot make the elements of the worklist data set";
        return false;
    }
    std::unique_ptr<DcmSequenceOfItems> entries(
        new DcmSequenceOfItems(DcmTag(DCM_RequestAttributesSequence), 0));
    std::unique_ptr<DcmItem> first(makeWorklistEntry(0));
    if (!first) {
        fixture.error = "cannot make a worklist entry";
        return false;
    }
    // Measured with undefined lengths because makeFixture writes the file that way. Entry 0 can
    // stand for the others: apart from the study UID, which grows with the digits of n, their
    // values have the same lengths.
    const Uint32 entrySize = first->getEncodedLength(fixture.syntax, LEN_Undefined);
    // A size of 0 is replaced by 1 to avoid dividing by zero. The division rounds down: a target
    // of 1000000 and an entry of 600 bytes would give 1666 entries.
    const Uint32 count = WorklistFileTarget / (entrySize == 0 ? 1 : entrySize);
    if (entries->append(first.get()) != DC_Normal) {
        fixture.error = "cannot append a worklist entry";
        return false;
    }
    first.release();
    // Starts at 1 because entry 0, made for the measurement, is already in the sequence.
    for (Uint32 n = 1; n < count; ++n) {
        std::unique_ptr<DcmItem> entry(makeWorklistEntry(n));
        if (!entry || entries->append(entry.get()) != DC_Normal) {
            fixture.error = "cannot make or append worklist entry " + std::to_string(n);
            return false;
        }
        entry.release();
    }
    if (dataset.insert(entries.get()) != DC_Normal) {
        fixture.error = "cannot insert the worklist sequence";
        return false;
    }
    entries.release();
    fixture.itemCount = count;
    return true;
}

bool fillPixel(DcmDataset& dataset, DatamodelFixture& fixture)
{
    const bool ok = putText(dataset, DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7")
        && putText(dataset, DCM_SOPInstanceUID, "2.25.4343")
        && putText(dataset, DCM_PatientsName, "Pixel^Bench")
        && putText(dataset, DCM_PatientID, "P00000001")
        && putText(dataset, DCM_Modality, "OT")
        && putNumber(dataset, DCM_SamplesPerPixel, 1)
        && putText(dataset, DCM_PhotometricInterpretation, "MONOCHROME2")
        && putNumber(dataset, DCM_Rows, PixelRows)
        && putNumber(dataset, DCM_Columns, PixelColumns)
        && putNumber(dataset, DCM_BitsAllocated, 16)
        && putNumber(dataset, DCM_BitsStored, 12)
        && putNumber(dataset, DCM_HighBit, 11)
        && putNumber(dataset, DCM_PixelRepresentation, 0);
    if (!ok) {
        fixture.error = "cannot make the image attributes";
        return false;
    }
    // The product is formed in 32 bits, since it can exceed 16: 2048 by 2048 would be 4194304
    // words.
    const Uint32 words = static_cast<Uint32>(PixelRows) * PixelColumns;
    std::unique_ptr<DcmPixelData> pixels(new DcmPixelData(DcmTag(DCM_PixelData), 0));
    {
        // The nothrow form turns a lack of memory into an error text instead of an exception. The
        // surrounding block frees this buffer as soon as its values have been put into pixels.
        std::unique_ptr<Uint16[]> image(new (std::nothrow) Uint16[words]);
        if (!image) {
            fixture.error = "no memory for the pixel value";
            return false;
        }
        for (Uint32 i = 0; i < words; ++i)
            image[i] = pixelFixtureWord(i);
        if (pixels->putUint16Array(image.get(), words) != DC_Normal) {
            fixture.error = "cannot put the pixel value";
            return false;
        }
    }
    if (dataset.insert(pixels.get()) != DC_Normal) {
        fixture.error = "cannot insert the pixel data";
        return false;
    }
    pixels.release();
    // Counted in bytes, two for each 16-bit word.
    fixture.pixelLength = words * 2u;
    return true;
}

// Writes file to name in the syntax; the problem in words, or empty.
std::string writeFile(DcmFileFormat& file, const std::string& name, DcmTransferSyntaxId syntax,
                      DcmLengthEncoding encoding)
{
    DcmFileStream stream(name.c_str(), DCM_WriteMode, false);
    if (stream.getCondition() != DC_Normal)
        return "cannot create " + name;
    // endTransfer and close run whatever write answered, and only then is the result looked at, so
    // a failed write leaves neither the transfer nor the stream open.
    file.beginTransfer();
    const DcmCondition written = file.write(stream, syntax, encoding);
    file.endTransfer();
    stream.close();
    if (written != DC_Normal)
        return "cannot write " + name + ": " + dcmConditionText(written);
    return std::string();
}

// The elements of a data set at every depth: those of the items of its
// sequences too, and the sequences themselves; the items are not counted.
Uint32 countNestedElements(DcmItem& dataset)
{
    Uint32 count = 0;
    DcmObjectStack stack;
    // The stack carries the position in the tree from one call to the next, so it starts empty and
    // is only read in the loop.
    while (dataset.nextInTree(stack, true) == DC_Normal) {
        const DcmObject* o = stack.top();
        // A sequence of two items with three elements each adds 1 + 6 = 7.
        if (o != nullptr && o != &dataset && o->ident() != EVR_item)
            ++count;
    }
    return count;
}

Uint32 littleEndian32(const unsigned char* bytes)
{
    // Putting the bytes together by shifts makes the result independent of the host's byte order.
    // Each byte is widened first, because shifting a byte of 0x80 or more by 24 would not fit a
    // signed int. The bytes 10 01 00 00 (hexadecimal) give 272.
    return static_cast<Uint32>(bytes[0]) | (static_cast<Uint32>(bytes[1]) << 8)
        | (static_cast<Uint32>(bytes[2]) << 16) | (static_cast<Uint32>(bytes[3]) << 24);
}

// Takes the data set part out of the file just written: after the
// preamble, "DICM" and the meta header, whose group length element comes
// first.
bool loadDatasetBytes(DatamodelFixture& fixture)
{
    std::ifstream in(fixture.fileName, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // 128 bytes of preamble, 4 of "DICM" and 12 of the group length element: 4 for the tag, 2 for
    // the VR, 2 for the length and 4 for the value.
    unsigned char head[144];
    // The size is tested before the read. A failed tellg gives -1 and is caught as too small, and
    // the upper bound lets the size fit the Uint32 of fileSize below.
    if (!in || size < static_cast<std::streamoff>(sizeof head) || size > 0x7FFFFFFF
        || !in.read(reinterpret_cast<char*>(head), sizeof head)) {
        fixture.error = "cannot read back " + fixture.fileName;
        return false;
    }
    // Tag (0002,0000), VR UL and value length 4 in explicit little endian, the encoding DICOM
    // prescribes for the meta header.
    const unsigned char groupLength[] = {0x02, 0x00, 0x00, 0x00, 'U', 'L', 0x04, 0x00};
    if (std::string(reinterpret_cast<char*>(head + 128), 4) != "DICM"
        || !std::equal(groupLength, groupLength + 8, head + 132)) {
        fixture.error = fixture.fileName + " does not begin with a meta header and its group length";
        return false;
    }
    // The group length counts the bytes after its own value, which ends at offset 144: a value of
    // 190 puts the data set at 334.
    const std::streamoff datasetStart = 144 + static_cast<std::streamoff>(littleEndian32(head + 140));
    // DICOM values have even lengths, so an odd remainder shows that the start is wrong. A start
    // equal to the size passes and gives an empty data set.
    if (datasetStart > size || (size - datasetStart) % 2 != 0) {
        fixture.error = fixture.fileName + ": meta header group length does not fit the file";
        return false;
    }
    fixture.fileSize = static_cast<Uint32>(size);
    fixture.dataset.resize(static_cast<size_t>(size - datasetStart));
    in.seekg(datasetStart, std::ios::beg);
    if (!in.read(reinterpret_cast<char*>(fixture.dataset.data()),
                 static_cast<std::streamsize>(fixture.dataset.size()))) {
        fixture.error = "cannot read the data set of " + fixture.fileName;
        return false;
    }
    return true;
}

// Makes one single-file fixture and stops at the first failure. The syntax already held by the
// fixture decides how the file is written.
void makeFixture(DatamodelFixture& fixture, const char* name,
                 bool (*fill)(DcmDataset&, DatamodelFixture&))
{
    fixture.fileName = benchScratchPath(name);
    if (fixture.fileName.empty()) {
        fixture.error = "no scratch directory for the benchmark files";
        return;
    }
    {
        // This block ends the life of the in-memory file before the written one is read back, so
        // both are not held at once.
        DcmFileFormat file;
        DcmDataset* dataset = file.getDataset();
        if (dataset == nullptr) {
            fixture.error = "a new file has no data set";
            return;
        }
        // The fill function has already put its reason into fixture.error.
        if (!fill(*dataset, fixture))
            return;
        // Both counts are taken from the data set in memory, before it is written.
        fixture.elementCount = dataset->getElementCount();
        fixture.nestedElementCount = countNestedElements(*dataset);
        fixture.error = writeFile(file, fixture.fileName, fixture.syntax, LEN_Undefined);
        if (!fixture.error.empty())
            return;
    }
    // The result can be ignored because every false return has set fixture.error.
    loadDatasetBytes(fixture);
}

} // namespace

DatamodelFixture& worklistFixture()
{
    static DatamodelFixture fixture;
    static bool made = false;
    if (!made) {
        // Set before the attempt, so a failure is not tried again and later callers find the same
        // error text.
        made = true;
        makeFixture(fixture, "worklist.dcm", fillWorklist);
    }
    return fixture;
}

DatamodelFilesFixture& smallWorklistFilesFixture()
{
    static DatamodelFilesFixture fixture;
    static bool made = false;
    if (made)
        return fixture;
    made = true;
    const std::string directory = benchScratchPath("worklist-files");
    std::error_code error;
    // create_directories also answers false when the directory already exists, so only a newly
    // made one is accepted and no older files can mix with the new ones. The error_code form
    // reports failures without throwing.
    if (directory.empty() || !std::filesystem::create_directories(directory, error)) {
        fixture.error = "no scratch directory for the small worklist files";
        return fixture;
    }
    for (Uint32 n = 0; n < SmallWorklistFiles; ++n) {
        DcmFileFormat file;
        DcmDataset* dataset = file.getDataset();
        if (dataset == nullptr || !fillWorklistEntry(*dataset, n)) {
            fixture.error = "cannot make worklist entry " + std::to_string(n);
            return fixture;
        }
        // Each entry gets the same elements with different values, so the counts of the first
        // stand for every file.
        if (n == 0) {
            fixture.elementCount = dataset->getElementCount();
            fixture.nestedElementCount = countNestedElements(*dataset);
        }
        const std::string name = directory + "/" + numbered("entry", n) + ".wl";
        fixture.error = writeFile(file, name, TS_LittleEndianExplicit, LEN_Explicit);
        // Stopping here leaves the names and bytes of the earlier files in the fixture; only the
        // error text tells that the set is incomplete.
        if (!fixture.error.empty())
            return fixture;
        fixture.fileNames.push_back(name);
        fixture.totalBytes += std::filesystem::file_size(name, error);
    }
    return fixture;
}

DatamodelFixture& pixelFixture()
{
    static DatamodelFixture fixture;
    static bool made = false;
    // Follows worklistFixture with statics of its own, so the large image is built only when a
    // caller asks for it.
    if (!made) {
        made = true;
        makeFixture(fixture, "pixel.dcm", fillPixel);
    }
    return fixture;
}
