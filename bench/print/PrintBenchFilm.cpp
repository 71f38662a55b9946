/*
 * Writes into the scratch directory what one spooler run reads: the images, a Stored Print file
 * that refers to them, the index that lists them and a configuration. makeBenchFilm makes them in
 * that order and stops at the first failure, which it names in error. The UIDs tie the files
 * together: image n is instance 3.n of study 1 and series 2 in its own file, in the film's
 * reference and in the index entry, so a change in one place must be made in the others.
 */
#include "bench/print/PrintBenchFilm.h"

#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "bench/support/BenchScratchDir.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmPixelData.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "print/GLYXDatasetAccess.h"
#include "tests/print/GLYXIndexTestSupport.h"

namespace {

// Ends in a dot because uid() appends its tail directly: uid("3.2") ends in 1992.3.2.
const char* const kRoot = "1.2.826.0.1.3680043.2.1143.1992.";
const char* const kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";
const char* const kStoredPrint = "1.2.840.10008.5.1.1.27";

std::string uid(const std::string& tail)
{
    return kRoot + tail;
}

bool put(DcmItem& item, const DcmTagId& tag, const std::string& value)
{
    return putStringElement(&item, tag, value.c_str()) == DC_Normal;
}

// Plain integer arguments land here, even a literal 0: its conversion to Uint16 ranks above the
// one to std::string by way of a null pointer.
bool put(DcmItem& item, const DcmTagId& tag, Uint16 value)
{
    return putUint16Element(&item, tag, value) == DC_Normal;
}

// Creates the sequence on the first call for a tag and extends it on later ones, so four calls
// with one tag give one sequence of four items. The new item belongs to the sequence and the
// sequence to parent: callers fill the item through the pointer and must not delete it.
DcmItem* appendItem(DcmItem& parent, const DcmTagId& tag)
{
    DcmSequenceOfItems* sequence = glyxFindSequence(parent, tag);
    if (sequence == nullptr) {
        sequence = new DcmSequenceOfItems(DcmTag(tag), 0);
        parent.insert(sequence, true);
    }
    DcmItem* item = new DcmItem();
    sequence->append(item);
    return item;
}

bool writeFile(DcmFileFormat& file, const std::string& name)
{
    DcmFileStream stream(name.c_str(), DCM_WriteMode, false);
    if (stream.getCondition() != DC_Normal)
        return false;
    file.beginTransfer();
    const DcmCondition written = file.write(stream, TS_LittleEndianExplicit, LEN_Undefined);
    file.endTransfer();
    stream.close();
    return written == DC_Normal;
}

// A 12-bit image whose values sweep the whole range in a pattern of its
// own per box.
bool writeImage(int n, const std::string& name)
{
    DcmFileFormat file;
    DcmDataset& ds = *file.getDataset();
    const std::string k = std::to_string(n);
    if (!put(ds, DCM_SOPClassUID, kSecondaryCapture) || !put(ds, DCM_SOPInstanceUID, uid("3." + k)) ||
        !put(ds, DCM_StudyInstanceUID, uid("1")) || !put(ds, DCM_SeriesInstanceUID, uid("2")) ||
        !put(ds, DCM_Modality, "OT") || !put(ds, DCM_SamplesPerPixel, 1) ||
        !put(ds, DCM_PhotometricInterpretation, "MONOCHROME2") || !put(ds, DCM_Rows, benchFilmRows) ||
        !put(ds, DCM_Columns, benchFilmColumns) || !put(ds, DCM_BitsAllocated, 16) ||
        !put(ds, DCM_BitsStored, 12) || !put(ds, DCM_HighBit, 11) || !put(ds, DCM_PixelRepresentation, 0))
        return false;
    // 2560 x 2048 makes 5,242,880 words, or 10,485,760 bytes per image.
    const Uint32 words = static_cast<Uint32>(benchFilmRows) * benchFilmColumns;
    std::unique_ptr<Uint16[]> values(new (std::nothrow) Uint16[words]);
    if (!values)
        return false;
    // The odd factor 2n + 1 differs per image, the row number shifts each line, and the mask keeps
    // the values within the 12 bits declared as stored. For n = 1 the first row begins 0, 3, 6 and
    // the second begins at (2048 * 3 + 1) & 4095 = 2049.
    for (Uint32 i = 0; i < words; ++i)
        values[i] = static_cast<Uint16>((i * (2u * n + 1u) + i / benchFilmColumns) & 0x0FFFu);
    std::unique_ptr<DcmPixelData> pixels(new DcmPixelData(DcmTag(DCM_PixelData), 0));
    // The data set owns the element only once insert has succeeded. Until then the unique_ptr
    // frees it on a failure; releasing it afterwards prevents a second delete.
    if (pixels->putUint16Array(values.get(), words) != DC_Normal || ds.insert(pixels.get()) != DC_Normal)
        return false;
    pixels.release();
    return writeFile(file, name);
}

bool writeStoredPrint(const std::string& name)
{
    DcmFileFormat file;
    DcmDataset& ds = *file.getDataset();
    if (!put(ds, DCM_SOPClassUID, kStoredPrint) || !put(ds, DCM_SOPInstanceUID, uid("6")) ||
        !put(ds, DCM_StudyInstanceUID, uid("4")) || !put(ds, DCM_SeriesInstanceUID, uid("5")) ||
        !put(ds, DCM_Modality, "HC"))
        return false;
    DcmItem* filmBox = appendItem(ds, DCM_FilmBoxContentSequence);
    // The string holds a single backslash, then columns and rows: 2 x 2 gives the four positions
    // that benchFilmBoxes fills, so the two must change together.
    if (!put(*filmBox, DCM_ImageDisplayFormat, "STANDARD\\2,2") || !put(*filmBox, DCM_FilmSizeID, "14INX17IN"))
        return false;
    for (int n = 1; n <= benchFilmBoxes; ++n) {
        const std::string k = std::to_string(n);
        DcmItem* box = appendItem(ds, DCM_ImageBoxContentSequence);
        if (!put(*box, DCM_SOPInstanceUID, uid("7." + k)) || !put(*box, DCM_ImageBoxPosition, static_cast<Uint16>(n)))
            return false;
        // The box is new and has no such sequence yet, so each box gets its own with exactly one
        // reference, to the image of the same number.
        DcmItem* reference = appendItem(*box, DCM_ReferencedImageSequence);
        if (!put(*reference, DCM_RetrieveAETitle, "BENCH") ||
            !put(*reference, DCM_ReferencedSOPClassUID, kSecondaryCapture) ||
            !put(*reference, DCM_ReferencedSOPInstanceUID, uid("3." + k)) ||
            !put(*reference, DCM_StudyInstanceUID, uid("1")) || !put(*reference, DCM_SeriesInstanceUID, uid("2")))
            return false;
    }
    for (const char* capability :
         {"1.2.840.10008.5.1.1.1", "1.2.840.10008.5.1.1.2", "1.2.840.10008.5.1.1.4", kSecondaryCapture}) {
        DcmItem* item = appendItem(ds, DCM_PrintManagementCapabilitiesSequence);
        if (!put(*item, DCM_ReferencedSOPClassUID, capability))
            return false;
    }
    return writeFile(file, name);
}

} // namespace

// The port goes into the configuration, so the printer must be listening before this is called.
// Callers test error before they use the file names.
BenchFilm makeBenchFilm(int port)
{
    BenchFilm film;
    const std::string dir = benchScratchDir();
    if (dir.empty()) {
        film.error = "no scratch directory";
        return film;
    }
    std::vector<indextest::IndexEntry> entries;
    for (int n = 1; n <= benchFilmBoxes; ++n) {
        const std::string name = dir + "/image" + std::to_string(n) + ".dcm";
        if (!writeImage(n, name)) {
            film.error = "cannot write " + name;
            return film;
        }
        entries.push_back({name, uid("1"), uid("2"), uid("3." + std::to_string(n))});
    }
    film.storedPrintFile = dir + "/film.dcm";
    if (!writeStoredPrint(film.storedPrintFile)) {
        film.error = "cannot write " + film.storedPrintFile;
        return film;
    }
    if (!indextest::writeIndex(dir, entries)) {
        film.error = "cannot write the image index";
        return film;
    }
    film.configFile = dir + "/spoolrun.cfg";
    std::ofstream config(film.configFile);
    // Images, index and spool directory share dir. MAXPDU equals the length that BenchPrintScp
    // passes when it receives an association.
    config << "[[GENERAL]]\n[NETWORK]\nAETITLE = BENCH_SPOOLER\n[DATABASE]\nDIRECTORY = " << dir
           << "\n[PRINT]\nDIRECTORY = " << dir << "\n[[COMMUNICATION]]\n[BENCH]\nTYPE = PRINTER\n"
           << "HOSTNAME = 127.0.0.1\nPORT = " << port << "\nAETITLE = BENCH_SCP\nMAXPDU = 131072\n"
           << "SUPPORTS12BIT = yes\n";
    if (!config) {
        film.error = "cannot write " + film.configFile;
        film.configFile.clear();
    }
    return film;
}
