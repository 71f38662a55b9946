/*
 * Writes small index files into temporary directories and checks how GLYXImageIndex looks up file
 * names in them, caches them, locks them and stamps them. A look-up opens index.dat under a shared
 * lock and reads it into a cache of studies, series and instances. Further look-ups are answered
 * from that cache until releaseIndex gives the lock back and empties it, so what a writer adds
 * meanwhile shows only after a release. The last test needs no file and checks how kinds and
 * statuses are derived.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "imagedb/DbIndex.h"
#include "print/GLYXImageIndex.h"
#include "print/GLYXIndexCache.h"
#include "tests/print/GLYXConfigTestSupport.h"
#include "tests/print/GLYXIndexTestSupport.h"

namespace {

using indextest::IndexEntry;

// Turns a null file name into a text, so that a missing result can stand in the tables and
// contents are compared instead of pointers.
std::string text(const char* s)
{
    return s == nullptr ? "<none>" : s;
}

// Whether another process could lock the index file exclusively right now,
// as a writer of the index would.
bool writerCouldLock(const std::string& indexPath)
{
    // The child opens the file itself, because flock locks belong to the open file description: a
    // new one conflicts with the shared lock held by this process, an inherited descriptor would
    // not.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(indexPath.c_str(), O_RDWR);
        // LOCK_NB is needed because the parent waits for the child: a blocking request would hang
        // both while the parent holds its lock. _exit skips the exit handlers and stream buffers
        // copied from the test program, and a lock the child did get ends with it.
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// As long as the area for a UID in an index record; the letter appended to it in the last sample
// record is therefore cut off.
const std::string uid64(64, '7');

// Position in this list is the record number, and the free slot counts: pr1 is record 2, not 1.
// The two numbers after the modality are the status and the integer that the cache test prints.
// Other tests pick records 0 and 2 by position, so new records belong at the end.
const std::vector<IndexEntry> sampleIndex = {
    {"db/ct1.dcm", "1.2.10", "1.2.10.1", "1.2.10.1.1", "CT", 1, 11},
    {"", "", "", ""},  // a free slot
    {"db/pr1.dcm", "1.2.10", "1.2.10.1", "1.2.10.1.2", "PR", 0, 12},
    // The same SOP instance UID in another series of the study.
    {"db/ct2.dcm", "1.2.10", "1.2.10.2", "1.2.10.1.1", "CT", 2, 13},
    // A repeat within the series: the first record read wins.
    {"db/repeat.dcm", "1.2.10", "1.2.10.1", "1.2.10.1.1", "MR", 1, 14},
    {"db/sp1.dcm", "1.2.20", "1.2.20.1", "1.2.20.1.1", "STORED_PRINT", 1, 15},
    // UIDs that fill their whole areas, written without terminators.
    {"db/long.dcm", uid64 + "X", uid64 + "Y", uid64 + "Z", "HC", 1, 16},
};

} // namespace

TEST(GLYXImageIndex, LookUpsByStudySeriesAndInstance)
{
    cfgtest::TempDirectory db;
    ASSERT_TRUE(indextest::writeIndex(db.path(), sampleIndex));
    GLYXImageIndex index(db.path().c_str());

    struct Case { const char* what; const char* study; const char* series; const char* instance; std::string want; };
    const Case cases[] = {
        {"first instance", "1.2.10", "1.2.10.1", "1.2.10.1.1", "db/ct1.dcm"},
        {"after a free slot", "1.2.10", "1.2.10.1", "1.2.10.1.2", "db/pr1.dcm"},
        {"same instance UID, other series", "1.2.10", "1.2.10.2", "1.2.10.1.1", "db/ct2.dcm"},
        {"second study", "1.2.20", "1.2.20.1", "1.2.20.1.1", "db/sp1.dcm"},
        {"values cut at their areas", uid64.c_str(), uid64.c_str(), uid64.c_str(), "db/long.dcm"},
        {"series of another study", "1.2.10", "1.2.20.1", "1.2.20.1.1", "<none>"},
        {"instance not listed", "1.2.10", "1.2.10.1", "1.2.10.1.9", "<none>"},
        {"study not listed", "1.2.99", "1.2.10.1", "1.2.10.1.1", "<none>"},
        {"a trailing blank counts", "1.2.10 ", "1.2.10.1", "1.2.10.1.1", "<none>"},
        {"empty UIDs", "", "", "", "<none>"},
        {"study without series", "1.2.10", nullptr, "1.2.10.1.1", "<none>"},
        {"series without study", nullptr, "1.2.10.1", "1.2.10.1.1", "<none>"},
    };
    for (const Case& c : cases) {
        // text copies the name into a string of its own before the release further down empties
        // the cache.
        EXPECT_EQ(text(index.fileNameOfInstance(c.study, c.series, c.instance)), c.want) << c.what;
        // A question that names a series without its study, or the other
        // way round, is refused before the index is opened.
        const bool asked = (c.study == nullptr) == (c.series == nullptr);
        // Empty UIDs are not null, so that row does open the index, although nothing is found.
        EXPECT_EQ(index.indexOpen(), asked) << c.what << ": a look-up leaves the index open";
        EXPECT_EQ(index.releaseIndex(), DC_Normal) << c.what;
        EXPECT_FALSE(index.indexOpen()) << c.what;
        EXPECT_EQ(index.indexHandle(), nullptr) << c.what;
        EXPECT_TRUE(index.cache().empty()) << c.what;
    }
    // The name of the index file stays known after the release.
    EXPECT_EQ(text(index.indexFileName().c_str()), db.file("index.dat"));
}

TEST(GLYXImageIndex, CacheHoldsThreeLevelsInReadingOrder)
{
    cfgtest::TempDirectory db;
    ASSERT_TRUE(indextest::writeIndex(db.path(), sampleIndex));
    GLYXImageIndex index(db.path().c_str());
    // Fills the cache without a look-up, so its whole content can be inspected.
    ASSERT_TRUE(index.fillIndexCache());

    // study / series (kind, status) / instance (record, status, kind, integer, file)
    std::string shape;
    for (GLYXIndexCache::iterator s = index.cache().begin(); s != index.cache().end(); ++s) {
        shape += std::string((*s)->uid.c_str()).substr(0, 8) + " status " + std::to_string((*s)->status) + "\n";
        for (GLYXIndexSeriesList::iterator r = (*s)->series.begin(); r != (*s)->series.end(); ++r) {
            shape += "  " + std::string((*r)->uid.c_str()).substr(0, 8) + " kind " + std::to_string((*r)->kind) +
                     " status " + std::to_string((*r)->status) + "\n";
            for (GLYXIndexInstanceList::iterator i = (*r)->instances.begin(); i != (*r)->instances.end(); ++i)
                shape += "    " + std::string((*i)->uid.c_str()).substr(0, 10) + " #" +
                         std::to_string((*i)->recordNumber) + " status " + std::to_string((*i)->status) + " kind " +
                         std::to_string((*i)->kind) + " int " + std::to_string((*i)->recordInteger) + " " +
                         (*i)->fileName.c_str() + "\n";
        }
    }
    // Record 1 is the free slot and record 4 the repeat, so both numbers are missing. In study
    // 1.2.10 the first series has instances of status 1 and 0, which gives 2; the second has a
    // single instance of status 2, which gives 0; and series of status 2 and 0 give the study 2.
    // The first series holds a CT and a PR object and has the kind of the latter.
    EXPECT_EQ(shape,
              "1.2.10 status 2\n"
              "  1.2.10.1 kind 1 status 2\n"
              "    1.2.10.1.1 #0 status 1 kind 0 int 11 db/ct1.dcm\n"
              "    1.2.10.1.2 #2 status 0 kind 1 int 12 db/pr1.dcm\n"
              "  1.2.10.2 kind 0 status 0\n"
              "    1.2.10.1.1 #3 status 2 kind 0 int 13 db/ct2.dcm\n"
              "1.2.20 status 1\n"
              "  1.2.20.1 kind 2 status 1\n"
              "    1.2.20.1.1 #5 status 1 kind 2 int 15 db/sp1.dcm\n"
              "77777777 status 1\n"
              "  77777777 kind 3 status 1\n"
              "    7777777777 #6 status 1 kind 3 int 16 db/long.dcm\n");
    // The searches leave the positions on what they found.
    GLYXIndexSeries* series = index.findSeries("1.2.10", "1.2.10.2", nullptr);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(text(series->uid.c_str()), "1.2.10.2");
    EXPECT_EQ(text(series->instances.current()->fileName.c_str()), "db/ct2.dcm");
    // With null for the UID the search returns the study at the current position, here the one
    // that findSeries stopped at.
    GLYXIndexStudy* current = index.findStudy(nullptr, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(text(current->uid.c_str()), "1.2.10");
    EXPECT_EQ(index.findStudy("1.2.99", nullptr), nullptr);
    EXPECT_EQ(index.findStudy(nullptr, nullptr), nullptr) << "a failed search leaves the position at the end";
}

TEST(GLYXImageIndex, EveryLookUpReadsTheIndexAfreshUnderItsSharedLock)
{
    cfgtest::TempDirectory db;
    // Only the first record is written, so the instance asked for below is not listed yet.
    ASSERT_TRUE(indextest::writeIndex(db.path(), {sampleIndex[0]}));
    const std::string indexPath = db.file("index.dat");
    GLYXImageIndex index(db.path().c_str());
    EXPECT_FALSE(index.stampIndexFile()) << "nothing to stamp before the index was read";

    // A look-up that finds nothing also leaves the index open and locked.
    EXPECT_EQ(text(index.fileNameOfInstance("1.2.10", "1.2.10.1", "1.2.10.1.2")), "<none>");
    EXPECT_FALSE(writerCouldLock(indexPath)) << "the look-up holds the shared lock";
    // A writer adds the object meanwhile; the open cache does not see it ...
    ASSERT_TRUE(indextest::writeIndex(db.path(), {sampleIndex[2]}, true));
    EXPECT_EQ(text(index.fileNameOfInstance("1.2.10", "1.2.10.1", "1.2.10.1.2")), "<none>");
    EXPECT_EQ(index.releaseIndex(), DC_Normal);
    EXPECT_TRUE(writerCouldLock(indexPath)) << "released";
    // ... the next look-up after the release does.
    EXPECT_EQ(text(index.fileNameOfInstance("1.2.10", "1.2.10.1", "1.2.10.1.2")), "db/pr1.dcm");
    EXPECT_EQ(index.releaseIndex(), DC_Normal);
    EXPECT_EQ(index.releaseIndex(), DC_Normal) << "releasing a closed index is no error";

    // Access and modification time are set to 1000 seconds after the epoch, so a stamp with the
    // present time is certain to be later and the test need not wait for the clock.
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, indexPath.c_str(), old, 0), 0);
    // The index is closed by now; having read it before is enough, unlike at the start of the
    // test.
    EXPECT_TRUE(index.stampIndexFile());
    struct stat info;
    ASSERT_EQ(stat(indexPath.c_str(), &info), 0);
    EXPECT_GT(info.st_mtime, 1000);
    EXPECT_GT(info.st_atime, 1000);
}

TEST(GLYXImageIndex, MissingEmptyAndUnopenableIndexes)
{
    {
        // No index yet: it is created empty and lists nothing.
        cfgtest::TempDirectory db;
        GLYXImageIndex index(db.path().c_str());
        EXPECT_EQ(text(index.fileNameOfInstance("1.2.10", "1.2.10.1", "1.2.10.1.1")), "<none>");
        struct stat info;
        ASSERT_EQ(stat(db.file("index.dat").c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(index.releaseIndex(), DC_Normal);
    }
    {
        // No database directory configured: the working directory, never
        // the root of the file system.
        cfgtest::TempDirectory db;
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(db.path().c_str()), 0);
        GLYXImageIndex index("");
        EXPECT_EQ(text(index.fileNameOfInstance("1.2.10", "1.2.10.1", "1.2.10.1.1")), "<none>");
        // An empty directory is replaced by "."; merely joining it with a slash and the file name
        // would give /index.dat.
        EXPECT_EQ(text(index.indexFileName().c_str()), "./index.dat");
        index.releaseIndex();
        EXPECT_EQ(access(db.file("index.dat").c_str(), F_OK), 0);
        // The working directory belongs to the whole process and db is removed at the end of this
        // block, so the tests that follow would otherwise run in a directory that no longer
        // exists.
        ASSERT_EQ(chdir(previous), 0);
    }
    {
        cfgtest::TempDirectory db;
        // Only the index file is created when missing, not its directory, so opening fails here.
        GLYXImageIndex index((db.path() + "/missing").c_str());
        // Keeps the messages of the expected failure out of the test's output; their text is not
        // checked.
        testing::internal::CaptureStderr();
        EXPECT_EQ(index.fileNameOfInstance("1.2.10", "1.2.10.1", "1.2.10.1.1"), nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(index.indexOpen());
        EXPECT_EQ(index.openIndex(), DC_IllegalCall);
        // A failed opening leaves no file name behind, so there is nothing to stamp either.
        EXPECT_EQ(index.indexFileName().length(), 0u);
        EXPECT_FALSE(index.stampIndexFile());
    }
}

TEST(GLYXImageIndex, AFailedUnlockKeepsHandleAndCache)
{
    cfgtest::TempDirectory db;
    ASSERT_TRUE(indextest::writeIndex(db.path(), sampleIndex));
    // Held by pointer so that the destructor can be run at a chosen point, while the directory
    // still exists and the lock can be tried afterwards.
    std::unique_ptr<GLYXImageIndex> index(new GLYXImageIndex(db.path().c_str()));
    ASSERT_EQ(text(index->fileNameOfInstance("1.2.20", "1.2.20.1", "1.2.20.1.1")), "db/sp1.dcm");
    // Someone gave the lock back behind the index's back: its own unlock fails.
    ASSERT_EQ(DB_unlock(index->indexHandle()), DB_NORMAL);
    testing::internal::CaptureStderr();
    EXPECT_EQ(index->releaseIndex(), DC_IllegalCall);
    // Searching backwards from position 0 can match only at the very start, so 0 means that the
    // message begins with this prefix.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("DB_unlock: ", 0), 0u);
    EXPECT_TRUE(index->indexOpen());
    EXPECT_FALSE(index->cache().empty());
    // The next look-up answers from that cache; the destructor still closes.
    EXPECT_EQ(text(index->fileNameOfInstance("1.2.10", "1.2.10.1", "1.2.10.1.2")), "db/pr1.dcm");
    testing::internal::CaptureStderr();
    index.reset();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(writerCouldLock(db.file("index.dat")));
}

TEST(GLYXIndexCache, KindsAndStatuses)
{
    struct KindCase { const char* modality; GLYXIndexObjectKind kind; };
    // The modality has to match exactly: lower case or a trailing blank makes it an ordinary
    // image, as do an empty text, null and any other modality in the table.
    const KindCase kinds[] = {
        {"PR", IndexObject_presentationState}, {"STORED_PRINT", IndexObject_storedPrint},
        {"HC", IndexObject_hardcopy},          {"CT", IndexObject_image},
        {"pr", IndexObject_image},             {"PR ", IndexObject_image},
        {"", IndexObject_image},               {nullptr, IndexObject_image},
    };
    for (const KindCase& c : kinds)
        EXPECT_EQ(glyxIndexObjectKind(c.modality), c.kind) << text(c.modality);

    // The same numbers serve twice, once as the statuses of instances in a series and once as
    // those of series in a study.
    struct StatusCase { std::vector<int> members; int series; int study; };
    // A series gets 2 when members of status 1 stand beside some of status 0 or 2, 0 when it has
    // only the latter, and 1 otherwise, even when empty. A study gets 2 as soon as one member is 0
    // or 2, and 1 otherwise. So {0, 0} gives 0 for the series but 2 for the study. Pairs such as
    // {1, 0} and {0, 1} show that the order does not matter.
    const StatusCase statuses[] = {
        {{}, 1, 1},
        {{1, 1}, 1, 1},
        {{0, 0}, 0, 2},
        {{2}, 0, 2},
        {{1, 0}, 2, 2},
        {{0, 1}, 2, 2},
        {{2, 2, 1}, 2, 2},
        {{7}, 1, 1},     // another instance status changes nothing
        {{0, 7, 1}, 2, 2},
        {{1, 1, 0}, 2, 2},
    };
    for (const StatusCase& c : statuses) {
        GLYXIndexInstanceList instances;
        GLYXIndexSeriesList series;
        for (int s : c.members) {
            GLYXIndexInstance* i = new GLYXIndexInstance();
            i->status = s;
            ASSERT_TRUE(instances.append(i));
            GLYXIndexSeries* r = new GLYXIndexSeries();
            r->status = s;
            ASSERT_TRUE(series.append(r));
        }
        std::string members;
        for (int s : c.members)
            members += std::to_string(s) + " ";
        EXPECT_EQ(glyxSeriesStatus(instances), c.series) << "instances " << members;
        EXPECT_EQ(glyxStudyStatus(series), c.study) << "series " << members;
    }
}
