/*
 * Checks how an index file is created, scanned, decoded, locked and closed, mostly on bytes the
 * tests lay out themselves. makeIndex builds the image in memory, StorageArea::write stores it as
 * index.dat in a scratch directory, Opened opens that directory, and scanAll or direct
 * DB_nextRecord calls read it back. An Opened has to be declared after its StorageArea, so that
 * the handle is closed before the file and the directory go. Diagnostics are part of the tested
 * behaviour, so stderr is captured around the calls that print them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "imagedb/DbAttributeTable.h"
#include "imagedb/DbIndex.h"

namespace {

// A scratch storage area, removed with its index at the end of the test.
class StorageArea
{
public:
    StorageArea()
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/imagedb-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~StorageArea()
    {
        // The index goes first because rmdir removes only an empty directory. If no index was
        // made, the removal just fails.
        std::remove(indexPath().c_str());
        rmdir(path.c_str());
    }
    std::string indexPath() const { return path + "/index.dat"; }

    // Replaces the whole index. An empty vector still leaves a file of zero bytes. A failed
    // assertion ends this method but not the test that called it.
    void write(const std::vector<unsigned char>& bytes) const
    {
        FILE* f = std::fopen(indexPath().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    std::string path;
};

// Stores v low byte first whatever the host's byte order. The caller ensures that at + 4 bytes
// fit.
void putLE32(std::vector<unsigned char>& b, std::size_t at, Uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Copies the characters without a terminator; the text ends properly because makeIndex starts from
// a zeroed buffer.
void putText(std::vector<unsigned char>& b, std::size_t at, const std::string& text)
{
    std::memcpy(&b[at], text.data(), text.size());
}

// An index with the given records; an empty file name makes a free slot.
std::vector<unsigned char> makeIndex(const std::vector<std::string>& fileNames)
{
    // A slot left all zero has an empty file name, which is what marks it as free.
    std::vector<unsigned char> b(DB_HEADER_SIZE + fileNames.size() * DB_RECORD_SIZE, 0);
    for (std::size_t r = 0; r < fileNames.size(); ++r) {
        const std::size_t rec = DB_HEADER_SIZE + r * DB_RECORD_SIZE;
        if (fileNames[r].empty())
            continue;
        putText(b, rec, fileNames[r]);
        putLE32(b, rec + 336, 1000 + static_cast<Uint32>(r));  // recordInteger3
        for (int i = 0; i < DB_DESCRIPTOR_COUNT; ++i) {
            const DB_DescriptorLayout& l = DB_descriptorLayout[i];
            // Descriptors start at byte 340 of the record and take 12 bytes: pointer, maximum
            // length and tag, 4 bytes each.
            const std::size_t d = rec + 340 + i * 12;
            putLE32(b, d, 0xDEADBEEF);  // a stale pointer from the writer
            putLE32(b, d + 4, l.maxLength);
            // The group fills the low half, so it comes first in the file: (0020,000E) gives
            // 0x000E0020, stored as 20 00 0E 00.
            putLE32(b, d + 8, static_cast<Uint32>(l.group) | static_cast<Uint32>(l.element) << 16);
        }
        putText(b, rec + 2544, "1.2.3." + std::to_string(r));  // StudyInstanceUID
        putText(b, rec + 3661, "1.2.3.4." + std::to_string(r)); // SOPInstanceUID
        putLE32(b, rec + 3728, 7);                              // instanceStatus
    }
    return b;
}

// Collects the numbers of the used records and, on request, their file names. The loop stops at
// the first result other than DB_NORMAL, so a read error looks like the end of the file.
std::vector<int> scanAll(DB_IndexHandle* h, std::vector<std::string>* names = nullptr)
{
    std::vector<int> found;
    int index = 0;
    EXPECT_EQ(DB_startRecordScan(h, &index), DB_NORMAL);
    DB_IndexRecord record;
    while (DB_nextRecord(h, &index, &record) == DB_NORMAL) {
        found.push_back(index);
        if (names)
            names->push_back(record.referencedFileName);
    }
    return found;
}

// Holds an open index for the length of a scope. The constructor keeps the result for the test to
// check, and a handle still null after a failed open is not closed.
struct Opened
{
    explicit Opened(const StorageArea& area) : handle(nullptr)
    {
        result = DB_openIndex(area.path.c_str(), 200, 0x40000000, &handle);
    }
    ~Opened()
    {
        if (handle)
            DB_closeIndex(&handle);
    }
    long result;
    DB_IndexHandle* handle;
};

} // namespace

// The zero-byte file must raise no seek alert although the records would start at 44000, unlike
// the 1000-byte file in SeekAlerts.
TEST(DbIndex, MissingIndexIsCreatedEmptyAndScansNothing)
{
    StorageArea area;
    testing::internal::CaptureStderr();
    Opened db(area);
    ASSERT_EQ(db.result, DB_NORMAL);
    EXPECT_EQ(db.handle->indexFilePath, area.indexPath());
    struct stat st;
    ASSERT_EQ(stat(area.indexPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(scanAll(db.handle).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Record numbers count slots, not used records: with slot 1 free the scan reports 0 and 2.
TEST(DbIndex, ScanSkipsFreeSlotsAndReportsRecordNumbers)
{
    StorageArea area;
    area.write(makeIndex({"img0.dcm", "", "img2.dcm"}));
    Opened db(area);
    ASSERT_EQ(db.result, DB_NORMAL);
    std::vector<std::string> names;
    EXPECT_EQ(scanAll(db.handle, &names), (std::vector<int>{0, 2}));
    EXPECT_EQ(names, (std::vector<std::string>{"img0.dcm", "img2.dcm"}));
    // The end of a scan rewinds the file, so a second scan sees the same.
    EXPECT_EQ(lseek(db.handle->fd, 0, SEEK_CUR), 0);
    EXPECT_EQ(scanAll(db.handle), (std::vector<int>{0, 2}));
}

TEST(DbIndex, RecordFieldsAreDecodedAndValuesPointIntoTheRecord)
{
    StorageArea area;
    std::vector<unsigned char> bytes = makeIndex({"a.dcm", "b.dcm"});
    // A partial record at the end counts as the end of the file.
    bytes.resize(bytes.size() + 100, 0x55);
    area.write(bytes);
    Opened db(area);
    int index = 0;
    DB_startRecordScan(db.handle, &index);
    DB_IndexRecord record;
    // Both reads fill the same struct, so the checks below see the second record, with 1000 + 1 in
    // recordInteger3.
    ASSERT_EQ(DB_nextRecord(db.handle, &index, &record), DB_NORMAL);
    ASSERT_EQ(DB_nextRecord(db.handle, &index, &record), DB_NORMAL);
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(record.referencedFileName, "b.dcm");
    EXPECT_EQ(record.recordInteger3, 1001);
    EXPECT_EQ(record.instanceStatus, 7);
    EXPECT_STREQ(record.descriptors[20].value, "1.2.3.1");
    EXPECT_STREQ(record.descriptors[33].value, "1.2.3.4.1");
    EXPECT_EQ(record.descriptors[30].group, 0x0020);
    EXPECT_EQ(record.descriptors[30].element, 0x000E);
    EXPECT_EQ(record.descriptors[30].maxLength, 64u);
    // The file holds 0xDEADBEEF as each pointer, so decoding has to replace it with an address
    // inside this record.
    for (const DB_ElementDescriptor& d : record.descriptors) {
        EXPECT_GE(d.value, record.valueAreas);
        EXPECT_LT(d.value, record.valueAreas + sizeof(record.valueAreas));
    }
    EXPECT_NE(DB_nextRecord(db.handle, &index, &record), DB_NORMAL);
}

TEST(DbIndex, TextsWithoutTerminatorStayInsideTheirFields)
{
    StorageArea area;
    std::vector<unsigned char> bytes = makeIndex({"x.dcm"});
    std::memset(&bytes[DB_HEADER_SIZE], 'F', DB_FILENAME_SIZE);
    // The values begin at 340 + 42 * 12 = 844, and 844 + 2882 = 3726 is the end of descriptor 33's
    // field, so every terminator up to there is overwritten.
    std::memset(&bytes[DB_HEADER_SIZE + 844], 'V', 2882);
    area.write(bytes);
    Opened db(area);
    int index = 0;
    DB_startRecordScan(db.handle, &index);
    DB_IndexRecord record;
    ASSERT_EQ(DB_nextRecord(db.handle, &index, &record), DB_NORMAL);
    EXPECT_EQ(std::strlen(record.referencedFileName), std::size_t(DB_FILENAME_SIZE - 1));
    // Each field is maxLength + 1 bytes long, so a forced terminator in its last byte leaves
    // exactly maxLength characters.
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ(std::strlen(record.descriptors[i].value), DB_descriptorLayout[i].maxLength) << i;
}

// Starting a scan seeks to 44000, past the header. A file of 44100 bytes reaches that far but
// holds no full record, so the scan starts silently and the first read fails.
TEST(DbIndex, SeekAlerts)
{
    struct Case { std::size_t fileSize; const char* wantAlert; };
    const Case cases[] = {
        {44000 + 100, ""},  // header plus a partial record: no alert, short read
        {1000, "*** DB ALERT: attempt to seek beyond end of file\n"
               "              offset=44000 filesize=1000\n"},
    };
    for (const Case& c : cases) {
        StorageArea area;
        area.write(std::vector<unsigned char>(c.fileSize, 0x11));
        Opened db(area);
        int index = 0;
        testing::internal::CaptureStderr();
        DB_startRecordScan(db.handle, &index);
        std::string alert = testing::internal::GetCapturedStderr();
        EXPECT_EQ(alert, c.wantAlert) << c.fileSize;
        DB_IndexRecord record;
        testing::internal::CaptureStderr();
        EXPECT_EQ(DB_nextRecord(db.handle, &index, &record), DB_ERROR);
        testing::internal::GetCapturedStderr();
    }
    StorageArea area;
    Opened db(area);
    testing::internal::CaptureStderr();
    EXPECT_EQ(DB_lseek(db.handle->fd, -1, SEEK_SET), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("*** DB ALERT: attempt to seek before begining of file\n"), 0u) << err;
    // Only the fixed part is compared, as the system's error text follows it.
    EXPECT_NE(err.find("DB_lseek: cannot seek to -1: "), std::string::npos) << err;
    testing::internal::CaptureStderr();
    // 0x2000001 is 33554433, one byte over the limit. The exact comparison also shows that the
    // empty file adds no end-of-file alert.
    DB_lseek(db.handle->fd, 0x2000001, SEEK_SET);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** DB ALERT: attempt to seek beyond 33554432 bytes\n");
}

TEST(DbIndex, OpenLimitsAndFailures)
{
    StorageArea area;
    DB_IndexHandle* h = nullptr;
    testing::internal::CaptureStderr();
    // Too many studies are cut to 500 with a warning, while the negative count below becomes 500
    // silently. A byte limit of -1 selects 0x40000000, but a small positive one such as 5 is kept.
    ASSERT_EQ(DB_openIndex(area.path.c_str(), 1000, -1, &h), DB_NORMAL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARING: maxStudiesPerStorageArea too large\n        setting to 500\n");
    EXPECT_EQ(h->maxStudiesPerStorageArea, 500);
    EXPECT_EQ(h->maxBytesPerStudy, 0x40000000L);
    EXPECT_EQ(h->recordCounter, -1);
    EXPECT_EQ(DB_closeIndex(&h), DB_NORMAL);
    h = nullptr;
    testing::internal::CaptureStderr();
    ASSERT_EQ(DB_openIndex(area.path.c_str(), -5, 5, &h), DB_NORMAL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(h->maxStudiesPerStorageArea, 500);
    EXPECT_EQ(h->maxBytesPerStudy, 5);
    DB_closeIndex(&h);

    DB_IndexHandle* none = nullptr;
    EXPECT_EQ(DB_closeIndex(&none), 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(DB_openIndex("/nonexistent/area", 10, 10, &none), DB_ERROR);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "/nonexistent/area/index.dat: No such file or directory\n");
    // A failed open leaves the caller's pointer null, which the destructor of Opened relies on.
    EXPECT_EQ(none, nullptr);
}

TEST(DbIndex, SharedLocksAgainstAnExclusiveWriter)
{
    StorageArea area;
    Opened db(area);
    ASSERT_EQ(DB_lock(db.handle, false), DB_NORMAL);
    // A second reader in another process gets its shared lock at once; a
    // writer asking for an exclusive one must wait, so its non-blocking try
    // fails.
    pid_t pid = fork();
    if (pid == 0) {
        // A flock lock belongs to the open file, which a forked child shares with its parent. The
        // child therefore opens the index anew to compete for the lock as a separate process
        // would.
        Opened other(area);
        // The child gives its shared lock back before the exclusive try, so it is the parent's
        // lock that blocks the writer.
        bool shared = DB_lock(other.handle, false) == DB_NORMAL && DB_unlock(other.handle) == DB_NORMAL;
        int fd = open(area.indexPath().c_str(), O_RDWR);
        bool writerBlocked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
        // _exit skips destructors; a normal return would let the child's copy of area delete the
        // index the parent still uses.
        _exit(shared && writerBlocked ? 0 : 1);
    }
    int status = 0;
    // The parent waits before it unlocks, so its shared lock stands during all of the child's
    // tries.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(DB_unlock(db.handle), DB_NORMAL);
    testing::internal::CaptureStderr();
    // A second unlock finds no lock to release and has to report that as an error.
    EXPECT_EQ(DB_unlock(db.handle), DB_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("DB_unlock: ", 0), 0u);
}

TEST(DbIndex, RecordPreparationAndAttributeTable)
{
    DB_IndexRecord record;
    EXPECT_EQ(record.descriptors[5].value, nullptr);
    EXPECT_EQ(record.descriptors[5].group, 0xFFFF);
    // Preparation turns the blank descriptors, with null values and group 0xFFFF, into ones with
    // tags, lengths and empty strings.
    DB_prepareRecord(&record, false);
    EXPECT_EQ(record.descriptors[2].group, 0x0010);
    EXPECT_EQ(record.descriptors[2].element, 0x0010);
    EXPECT_EQ(record.descriptors[41].maxLength, 16u);
    EXPECT_STREQ(record.descriptors[41].value, "");
    // The value areas of the layout follow each other without gaps.
    for (int i = 1; i < DB_DESCRIPTOR_COUNT; ++i) {
        // Descriptor 34 does not follow directly: the field before it ends at 3726, and
        // instanceStatus at 3728 lies between.
        if (i == 34)
            continue;
        EXPECT_EQ(DB_descriptorLayout[i].fileOffset,
                  DB_descriptorLayout[i - 1].fileOffset + DB_descriptorLayout[i - 1].maxLength + 1) << i;
    }
    EXPECT_EQ(DB_descriptorLayout[33].fileOffset + 65, 3726u);
    // The last field starts at 4267 and takes 16 characters and a terminator, which ends it at
    // 4284.
    EXPECT_EQ(DB_descriptorLayout[41].fileOffset + 17, 4284u);
    EXPECT_EQ(DB_attributeTable[19].element, 0x000D);
    EXPECT_EQ(DB_attributeTable[33].level, DB_LevelImage);
}
