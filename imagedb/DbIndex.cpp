/*
 * Reads the fixed-size records of the index file in order and turns each used one into a
 * DB_IndexRecord. DB_openIndex makes the handle, DB_startRecordScan resets the caller's record
 * number, and DB_nextRecord advances it, reads the raw bytes, decodes them and has
 * DB_prepareRecord point the descriptors at their values. The scan takes no lock of its own, so
 * the caller puts DB_lock and DB_unlock around it. Decoding and preparation both depend on
 * DB_descriptorLayout for the place of each value.
 */
#include "imagedb/DbIndex.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <unistd.h>

#include "network/NetFileLock.h"

namespace {

const long MAX_STUDIES = 500;
const long MAX_BYTES_PER_STUDY = 0x40000000L;
// Equals 33554432 bytes. Record 7814 starts at 44000 + 7814 * 4288 = 33550432, just below it; a
// seek to record 7815 is the first to raise the alert.
const long SEEK_ALERT_LIMIT = 0x2000000L;

// Where the two runs of value areas lie in a record, and where they lie in
// the record's in-memory valueAreas array.
const Uint32 FIRST_AREA_OFFSET = 844;    // descriptors 0 to 33
const Uint32 FIRST_AREA_SIZE = 2882;
const Uint32 SECOND_AREA_OFFSET = 3732;  // descriptors 34 to 41
const Uint32 SECOND_AREA_SIZE = 552;
// The parts follow from each other: 340 + 42 * 12 = 844 is the start of the first run, which ends
// at 844 + 2882 = 3726. The instance status takes the four bytes from 3728, and the second run
// goes from 3732 to 4284.
const Uint32 DESCRIPTORS_OFFSET = 340;
const Uint32 DESCRIPTOR_SIZE = 12;
const Uint32 INSTANCE_STATUS_OFFSET = 3728;

Sint32 readLE32(const unsigned char* p)
{
    // Each byte is widened to Uint32 before its shift, because a byte of 0x80 or more shifted by
    // 24 as an int would run into the sign bit.
    return static_cast<Sint32>(static_cast<Uint32>(p[0]) | static_cast<Uint32>(p[1]) << 8 |
                               static_cast<Uint32>(p[2]) << 16 | static_cast<Uint32>(p[3]) << 24);
}

Uint16 readLE16(const unsigned char* p)
{
    return static_cast<Uint16>(p[0] | p[1] << 8);
}

// Maps a file offset to an index in valueAreas, where the two runs are joined without the status
// bytes between them. Descriptor 33 gives 3661 - 844 = 2817, and its 65 bytes end where descriptor
// 34 begins: 2882 + (3732 - 3732) = 2882.
Uint32 areaIndex(int descriptor)
{
    const Uint32 offset = DB_descriptorLayout[descriptor].fileOffset;
    if (offset >= SECOND_AREA_OFFSET)
        return FIRST_AREA_SIZE + (offset - SECOND_AREA_OFFSET);
    return offset - FIRST_AREA_OFFSET;
}

// Reads a whole record; false at the end of the file (a partial record at
// the end counts as the end) or on a read error.
bool readRecord(int fd, unsigned char* raw)
{
    std::size_t got = 0;
    // One read call may deliver only part of a record, so the loop goes on until all 4288 bytes
    // are there. A call interrupted by a signal is repeated and not taken for the end.
    while (got < static_cast<std::size_t>(DB_RECORD_SIZE)) {
        ssize_t n = ::read(fd, raw + got, DB_RECORD_SIZE - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Decodes the file's layout into the record.  Texts are cut at the end of
// their own fields, so a record written without terminators cannot lead a
// reader into the next field.
void decodeRecord(const unsigned char* raw, DB_IndexRecord* record)
{
    std::memcpy(record->referencedFileName, raw, DB_FILENAME_SIZE);
    record->referencedFileName[DB_FILENAME_SIZE - 1] = '\0';
    record->recordInteger1 = readLE32(raw + 328);
    record->recordInteger2 = readLE32(raw + 332);
    record->recordInteger3 = readLE32(raw + 336);
    for (int i = 0; i < DB_DESCRIPTOR_COUNT; ++i) {
        // The value addresses are not set here, so the record is complete only after
        // DB_prepareRecord.
        const unsigned char* d = raw + DESCRIPTORS_OFFSET + i * DESCRIPTOR_SIZE;
        record->descriptors[i].maxLength = static_cast<Uint32>(readLE32(d + 4));
        record->descriptors[i].group = readLE16(d + 8);
        record->descriptors[i].element = readLE16(d + 10);
    }
    std::memcpy(record->valueAreas, raw + FIRST_AREA_OFFSET, FIRST_AREA_SIZE);
    std::memcpy(record->valueAreas + FIRST_AREA_SIZE, raw + SECOND_AREA_OFFSET, SECOND_AREA_SIZE);
    // The terminator's place comes from the layout table and not from the maximum length just
    // read, so a wrong length in the file cannot make this write leave the field. For descriptor 0
    // it is index 80, the last byte before descriptor 1 at 81.
    for (int i = 0; i < DB_DESCRIPTOR_COUNT; ++i)
        record->valueAreas[areaIndex(i) + DB_descriptorLayout[i].maxLength] = '\0';
    record->instanceStatus = readLE32(raw + INSTANCE_STATUS_OFFSET);
}

} // namespace

// Within each run an offset is the previous offset plus the previous maximum length plus 1 for the
// terminator: 844 + 80 + 1 = 925. Some tags occur twice, such as (0008,1030) at 14 and 18, so a
// descriptor is identified by its index and not by its tag.
const DB_DescriptorLayout DB_descriptorLayout[DB_DESCRIPTOR_COUNT] = {
    {0x0010, 0x0030, 80, 844},   {0x0010, 0x0040, 128, 925},  {0x0010, 0x0010, 64, 1054},
    {0x0010, 0x0020, 64, 1119},  {0x0010, 0x0032, 128, 1184}, {0x0010, 0x1000, 64, 1313},
    {0x0010, 0x1001, 64, 1378},  {0x0010, 0x2160, 16, 1443},  {0x0020, 0x1200, 96, 1460},
    {0x0020, 0x1202, 96, 1557},  {0x0020, 0x1204, 96, 1654},  {0x0008, 0x0020, 80, 1751},
    {0x0008, 0x0030, 128, 1832}, {0x0020, 0x0010, 128, 1961}, {0x0008, 0x1030, 64, 2090},
    {0x0008, 0x1060, 64, 2155},  {0x0008, 0x0050, 128, 2220}, {0x0008, 0x0090, 64, 2349},
    {0x0008, 0x1030, 64, 2414},  {0x0008, 0x1060, 64, 2479},  {0x0020, 0x000D, 64, 2544},
    {0x0020, 0x1070, 96, 2609},  {0x0008, 0x1080, 64, 2706},  {0x0010, 0x1010, 32, 2771},
    {0x0010, 0x1020, 128, 2804}, {0x0010, 0x1030, 128, 2933}, {0x0010, 0x2180, 16, 3062},
    {0x0020, 0x1206, 96, 3079},  {0x0020, 0x1208, 96, 3176},  {0x0020, 0x0011, 96, 3273},
    {0x0020, 0x000E, 64, 3370},  {0x0008, 0x0060, 128, 3435}, {0x0020, 0x0013, 96, 3564},
    {0x0008, 0x0018, 64, 3661},  {0x0008, 0x0021, 80, 3732},  {0x0008, 0x0031, 128, 3813},
    {0x0008, 0x103E, 64, 3942},  {0x0018, 0x1030, 64, 4007},  {0x0008, 0x1070, 64, 4072},
    {0x0008, 0x1050, 64, 4137},  {0x0070, 0x0081, 64, 4202},  {0x0070, 0x0080, 16, 4267},
};

// The values stay null until DB_prepareRecord sets them. They then point into this same object,
// which is why the class cannot be copied: a copy's pointers would still lead into the source.
DB_IndexRecord::DB_IndexRecord()
    : recordInteger1(0), recordInteger2(0), recordInteger3(0), instanceStatus(0)
{
    referencedFileName[0] = '\0';
    for (DB_ElementDescriptor& d : descriptors) {
        d.value = nullptr;
        d.maxLength = 0;
        d.group = 0xFFFF;
        d.element = 0xFFFF;
    }
}

// Success is DB_NORMAL alone, and *handle is set only then. The other results are 0 when the
// handle cannot be allocated, 1 for a null argument or a failed second open, and DB_ERROR when the
// file cannot be opened or created.
long DB_openIndex(const char* storageArea, long maxStudiesPerStorageArea,
                  long maxBytesPerStudy, DB_IndexHandle** handle)
{
    DB_IndexHandle* h = new (std::nothrow) DB_IndexHandle;
    if (maxStudiesPerStorageArea > MAX_STUDIES) {
        std::cerr << "WARING: maxStudiesPerStorageArea too large" << "\n"
                  << "        setting to " << MAX_STUDIES << "\n";
        maxStudiesPerStorageArea = MAX_STUDIES;
    }
    if (maxBytesPerStudy < 0 || maxBytesPerStudy > MAX_BYTES_PER_STUDY)
        maxBytesPerStudy = MAX_BYTES_PER_STUDY;
    if (h == nullptr)
        return 0;
    if (storageArea == nullptr || handle == nullptr) {
        delete h;
        return 1;
    }

    h->storageAreaPath = storageArea;
    h->indexFilePath = h->storageAreaPath + "/" + "index.dat";

    // A missing index is created empty; an existing one is left as it is.
    int created = ::open(h->indexFilePath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (created < 0) {
        std::cerr << h->indexFilePath << ": " << std::strerror(errno) << "\n";
        delete h;
        return DB_ERROR;
    }
    ::close(created);

    // The descriptor used for creation is write-only and cannot read records, so the file is
    // opened a second time.
    h->fd = ::open(h->indexFilePath.c_str(), O_RDWR);
    if (h->fd < 0) {
        delete h;
        return 1;
    }
    h->recordCounter = -1;
    h->maxBytesPerStudy = maxBytesPerStudy;
    // A negative number of studies selects the limit of 500, while 0 is kept as 0.
    h->maxStudiesPerStorageArea = maxStudiesPerStorageArea < 0 ? MAX_STUDIES : maxStudiesPerStorageArea;
    *handle = h;
    return DB_NORMAL;
}

long DB_closeIndex(DB_IndexHandle** handle)
{
    if (handle == nullptr || *handle == nullptr)
        return 2;
    DB_IndexHandle* h = *handle;
    // The handle is deleted whatever close answers, so it must not be closed again after a
    // failure.
    int rc = ::close(h->fd);
    delete h;
    return rc != 0 ? 2 : DB_NORMAL;
}

long DB_lock(DB_IndexHandle* handle, bool exclusive)
{
    if (lockWholeFile(handle->fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        printLastSystemError("DB_lock");
        return DB_ERROR;
    }
    return DB_NORMAL;
}

long DB_unlock(DB_IndexHandle* handle)
{
    if (lockWholeFile(handle->fd, LOCK_UN) != 0) {
        printLastSystemError("DB_unlock");
        return DB_ERROR;
    }
    return DB_NORMAL;
}

// With -1 as the record number, the next call of DB_nextRecord begins at record 0.
long DB_startRecordScan(DB_IndexHandle* handle, int* recordIndex)
{
    DB_lseek(handle->fd, DB_HEADER_SIZE, SEEK_SET);
    *recordIndex = -1;
    return DB_NORMAL;
}

long DB_nextRecord(DB_IndexHandle* handle, int* recordIndex, DB_IndexRecord* record)
{
    const int n = *recordIndex;
    // Keeps the byte offset within 31 bits. The bound is 500802, so the last number accepted is
    // 500801, and the record after it starts at 44000 + 500802 * 4288 = 2147482976.
    if (n < -1 || n >= (0x7FFFFFFF - DB_HEADER_SIZE) / DB_RECORD_SIZE)
        return DB_ERROR;
    *recordIndex = n + 1;
    // The position is computed from the record number on each call, so seeks made between two
    // calls do no harm. After record 4 it is 44000 + 5 * 4288 = 65440.
    DB_lseek(handle->fd, DB_HEADER_SIZE + static_cast<long>(n + 1) * DB_RECORD_SIZE, SEEK_SET);

    unsigned char raw[DB_RECORD_SIZE];
    for (;;) {
        // After a failed read *recordIndex is the number of the slot that could not be read, and
        // the record is untouched. A new scan starts with DB_startRecordScan.
        if (!readRecord(handle->fd, raw)) {
            DB_lseek(handle->fd, 0, SEEK_SET);
            return DB_ERROR;
        }
        if (raw[0] != 0)
            break;
        *recordIndex += 1;  // a free slot: the next record follows directly
    }
    decodeRecord(raw, record);
    DB_prepareRecord(record, true);
    return DB_NORMAL;
}

void DB_prepareRecord(DB_IndexRecord* record, bool afterRead)
{
    for (int i = 0; i < DB_DESCRIPTOR_COUNT; ++i) {
        DB_ElementDescriptor& d = record->descriptors[i];
        // The address comes first because the branch below writes through it. That branch clears
        // only the first byte, which makes the text empty but leaves the rest of the area as it
        // was.
        d.value = record->valueAreas + areaIndex(i);
        if (!afterRead) {
            d.group = DB_descriptorLayout[i].group;
            d.element = DB_descriptorLayout[i].element;
            d.maxLength = DB_descriptorLayout[i].maxLength;
            d.value[0] = '\0';
        }
    }
}

// The alerts are messages only and do not stop the seek. The file's size is found by moving to its
// end and back.
long DB_lseek(int fd, long offset, int whence)
{
    if (offset < 0)
        std::cerr << "*** DB ALERT: attempt to seek before begining of file" << "\n";
    off_t current = ::lseek(fd, 0, SEEK_CUR);
    if (current < 0) {
        std::cerr << "DB_lseek: cannot get current position: " << std::strerror(errno) << "\n";
        return static_cast<long>(current);
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        std::cerr << "DB_lseek: cannot get end of file position: " << std::strerror(errno) << "\n";
        return static_cast<long>(end);
    }
    // The old position must be restored before the real seek, or an offset relative to SEEK_CUR
    // would count from the end of the file.
    off_t back = ::lseek(fd, current, SEEK_SET);
    if (back < 0) {
        std::cerr << "DB_lseek: cannot reset current position: " << std::strerror(errno) << "\n";
        return static_cast<long>(back);
    }
    off_t result = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (result < 0) {
        std::cerr << "DB_lseek: cannot seek to " << offset << ": " << std::strerror(errno) << "\n";
        return static_cast<long>(result);
    }
    if (result > SEEK_ALERT_LIMIT)
        std::cerr << "*** DB ALERT: attempt to seek beyond " << SEEK_ALERT_LIMIT << " bytes" << "\n";
    // An empty file raises no alert, since a scan of a newly created index seeks to 44000 at once.
    // Nor does a seek exactly to the end, which is how a scan of whole records finishes: with two
    // records both values are 52576.
    if (end > 0 && end < result) {
        std::cerr << "*** DB ALERT: attempt to seek beyond end of file" << "\n"
                  << "              offset=" << offset << " filesize=" << end << "\n";
    }
    return static_cast<long>(result);
}
