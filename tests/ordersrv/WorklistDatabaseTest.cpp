// The worklist database over directories made by the test: the lock file,
// the worklist files it reads or refuses, the transfer syntaxes they come
// in, and the responses it streams from the files it keeps.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "apps/ordersrv/WorklistDatabase.h"
#include "apps/ordersrv/WorklistKeys.h"
#include "apps/ordersrv/WorklistStatus.h"
#include "WorklistTestSupport.h"
#include "tests/support/LockHolder.h"

using namespace wltest;

namespace {

// One worklist entry for patient name, with one CT step for station CT1.
DcmDataset* entry(const char* name, const char* modality = "CT")
{
    // The values are chosen to fit everyDoe(): a name starting with DOE and a station starting
    // with CT. The pregnancy status is given as text but stored as a 16-bit number, which is what
    // the tests read back. The caller owns the data set returned.
    return dataset({el(DCM_PatientsName, name), el(DCM_PatientID, "P1"), el(DCM_PregnancyStatus, "3"),
                    sps({item({el(DCM_Modality, modality), el(DCM_ScheduledStationAETitle, "CT1"),
                               el(DCM_ScheduledProcedureStepStartDate, "20000310")})})});
}

// Writes one entry() to path. The ASSERT leaves only this helper when writing fails, so the
// calling test is marked as failed but runs on. Without the meta header the file does not name its
// syntax, and the reader has to find it out from the data.
void writeEntry(const std::string& path, const char* name, DcmTransferSyntaxId syntax = TS_LittleEndianExplicit,
                bool withMetaHeader = true)
{
    std::unique_ptr<DcmDataset> data(entry(name));
    ASSERT_TRUE(writeWorklistFile(path, *data, syntax, withMetaHeader)) << path;
}

// Matches on two keys, the name DOE* and the station CT* inside the step. The keys without a
// value, pregnancy status and modality, restrict nothing and only ask for the value to be
// returned. So DOE^JANE at CT1 matches and ROE^RICHARD does not. The caller owns the result.
DcmDataset* everyDoe()
{
    return dataset({el(DCM_PatientsName, "DOE*"), el(DCM_PregnancyStatus),
                    sps({item({el(DCM_Modality), el(DCM_ScheduledStationAETitle, "CT*")})})});
}

std::string comment(WorklistDatabase& db)
{
    DcmElement* element = db.errorCommentElement();
    char* text = nullptr;
    if (element == nullptr || element->getString(text) != DC_Normal || text == nullptr)
        return "<none>";
    std::string value(text);
    // DICOM pads text to an even length with a trailing space; it is taken off so that the
    // comparison does not depend on the length of the message.
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    return value;
}

// Every response of a C-FIND until the final one; the final status last.
std::vector<std::unique_ptr<DcmDataset>> drain(WorklistDatabase& db, std::vector<Uint16>& statuses)
{
    std::vector<std::unique_ptr<DcmDataset>> responses;
    // The bound keeps a database that goes on answering pending from hanging the test. None of the
    // tests here makes more than a handful of matches.
    for (int guard = 0; guard < 1000; ++guard) {
        // Preset to a value no test expects, so a call that left the status unset would show up in
        // the list of statuses.
        Uint16 status = 0xFFFF;
        std::unique_ptr<DcmDataset> response(db.nextFindResponse(&status));
        statuses.push_back(status);
        // The final response must be there but hold no elements. It is checked here and not handed
        // on, so statuses ends up one longer than the responses: four matches give four responses
        // and five statuses.
        if (!isPendingStatus(status)) {
            EXPECT_NE(nullptr, response);
            if (response) {
                EXPECT_EQ(0u, response->getElementCount());
            }
            break;
        }
        responses.push_back(std::move(response));
    }
    return responses;
}

// Tells whether a writer could lock the file right now. A flock lock belongs to the open file
// description, so this fresh open competes even with a read lock held by the same process. LOCK_NB
// makes it answer at once instead of waiting. A file that cannot be opened also gives false.
bool lockableExclusively(const std::string& lockPath)
{
    const int fd = ::open(lockPath.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    const bool granted = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    // The lock granted for the probe went with the close above, so asking leaves nothing locked.
    return granted;
}

} // namespace

TEST(WorklistDatabase, MissingLockfileIsReportedAndFilesAreReadAllTheSame)
{
    BaseDirectory base;
    // The false makes the directory without its lock file; the other tests leave the argument out
    // and get one.
    const std::string dir = base.title("NOLOCK", false);
    writeEntry(dir + "/one.wl", "DOE^JOHN");
    WorklistDatabase db(dir.c_str());
    std::unique_ptr<DcmDataset> query(everyDoe());
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    EXPECT_EQ(WLM_StatusPending, db.startFindRequest(query.get()));
    // Two messages come from one request: the first when the lock is taken, the second when it is
    // to be released after the scan although it was never held. Neither ends the query.
    EXPECT_EQ("error: cannot open file " + dir + "/lockfile\nreturn code: No such file or directory\n"
              "error: no readlock to release\n",
              err.text());
    // The path of a worklist file goes to standard output as the file is read, apart from the
    // errors.
    EXPECT_EQ(dir + "/one.wl\n", out.text());
    EXPECT_EQ(1u, db.matchesLeft());
}

TEST(WorklistDatabase, EmptyDirectoryAnswersSuccessAtOnce)
{
    BaseDirectory base;
    const std::string dir = base.title("EMPTY");
    WorklistDatabase db(dir.c_str());
    std::unique_ptr<DcmDataset> query(everyDoe());
    StreamCapture err(std::cerr);
    EXPECT_EQ(WLM_StatusSuccess, db.startFindRequest(query.get()));
    std::vector<Uint16> statuses;
    // Asking for a response after the immediate success is still allowed and gives the same final
    // answer again: an empty data set with the success status, and no pending one before it.
    EXPECT_TRUE(drain(db, statuses).empty());
    EXPECT_EQ(std::vector<Uint16>{WLM_StatusSuccess}, statuses);
    EXPECT_EQ("", err.text());
    EXPECT_FALSE(db.holdsReadLock());
    // The lock file exists here, so the scan took a read lock even though it found nothing; this
    // shows that the lock was given back on that path too.
    EXPECT_TRUE(lockableExclusively(dir + "/lockfile"));
}

TEST(WorklistDatabase, MissingDirectoryAnswersOutOfResources)
{
    BaseDirectory base;
    writeAll(base.path() + "/FILE", "not a directory");
    struct Case { const char* name; std::string directory; bool lockMessages; };
    // The first two cases fail already when the lock file below the path is opened, hence the lock
    // message. The last one stands for a null pointer: the request then ends without trying to
    // open a lock file.
    const Case cases[] = {
        {"no directory", base.path() + "/MISSING", true},
        {"a file, not a directory", base.path() + "/FILE", true},
        {"no directory text", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorklistDatabase db(c.directory.empty() ? nullptr : c.directory.c_str());
        std::unique_ptr<DcmDataset> query(everyDoe());
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        EXPECT_EQ(WLM_StatusOutOfResources, db.startFindRequest(query.get()));
        // Running out of resources is reported by the status alone. In contrast to unable to
        // process, it brings no error comment, and there are no offending tags to name.
        EXPECT_EQ("<none>", comment(db));
        EXPECT_EQ(nullptr, db.invalidValueTags());
        EXPECT_EQ(c.lockMessages, err.text().find("error: cannot open file") != std::string::npos) << err.text();
        EXPECT_FALSE(db.holdsReadLock());
    }
}

// Each case puts one bad file next to a good, matching one. A single bad file ends the whole query
// instead of being passed over, whichever of the two the directory scan comes to first.
TEST(WorklistDatabase, FilesThatCannotServeEndTheQueryWithUnableToProcess)
{
    struct Case {
        const char* name;
        // Puts the bad file into the directory. It is called after the good entry is written and
        // before the database is made.
        std::function<void(const std::string& dir)> make;
        const char* message; // what the error stream must hold, with DIR for the directory
    };
    const Case cases[] = {
        {"not a DICOM file", [](const std::string& d) { writeAll(d + "/bad.wl", "this is no DICOM file at all\n"); },
         ": reading worklist file: DIR/bad.wl\n"},
        {"empty file", [](const std::string& d) { writeAll(d + "/bad.wl", ""); }, ": reading worklist file: DIR/bad.wl\n"},
        {"subdirectory named like a worklist file",
         [](const std::string& d) { std::filesystem::create_directory(d + "/x.wl"); },
         "WLDB: cannot open worklist file: DIR/x.wl\nWLDB: error: Invalid Stream: reading worklist file: DIR/x.wl\n"},
        {"cut short",
         [](const std::string& d) {
             // The complete copy is named .tmp so that the scan passes it over. Only the copy that
             // lost its last 7 bytes has a worklist name, and its data set breaks off before the
             // end.
             writeEntry(d + "/whole.tmp", "DOE^CUT");
             const std::string whole = readAll(d + "/whole.tmp");
             writeAll(d + "/bad.wl", whole.substr(0, whole.size() - 7));
         },
         ": reading worklist file: DIR/bad.wl\n"},
        {"meta header only",
         [](const std::string& d) {
             // An empty data set written with a meta header gives a file that reads without error
             // but holds no entry, so it gets a message of its own.
             DcmDataset none;
             ASSERT_TRUE(writeWorklistFile(d + "/bad.wl", none, TS_LittleEndianExplicit));
         },
         "WLDB: error: empty worklist file: DIR/bad.wl\n"},
        {"no step sequence",
         [](const std::string& d) {
             // The name would match DOE*, but the step sequence is required of every worklist
             // file, so the file is refused before matching could matter.
             std::unique_ptr<DcmDataset> data(dataset({el(DCM_PatientsName, "DOE^X")}));
             ASSERT_TRUE(writeWorklistFile(d + "/bad.wl", *data, TS_LittleEndianImplicit));
         },
         "WLDB ERROR: missing ScheduledProcedureStepSequence in worklist database file: DIR/bad.wl\n"},
        {"unsupported attribute",
         [](const std::string& d) {
             std::unique_ptr<DcmDataset> data(entry("DOE^X"));
             // insert() hands the element over to the data set, which frees it. The institution
             // name is a valid DICOM attribute; it is refused because the worklist does not
             // support it.
             data->insert(el(DCM_InstitutionName, "General"));
             ASSERT_TRUE(writeWorklistFile(d + "/bad.wl", *data, TS_LittleEndianExplicit));
         },
         "WLDB ERROR: unsupported attribute: (0008,0080) InstitutionName\n"
         "            in worklist database file: DIR/bad.wl\n"},
        {"unsupported attribute in the step",
         [](const std::string& d) {
             // The check also goes down into the items of the step sequence: all top-level
             // attributes here are supported, and only the status inside the step is not.
             std::unique_ptr<DcmDataset> data(dataset(
                 {el(DCM_PatientsName, "DOE^X"),
                  sps({item({el(DCM_Modality, "CT"), el(DCM_ScheduledProcedureStepStatus, "SCHEDULED")})})}));
             ASSERT_TRUE(writeWorklistFile(d + "/bad.wl", *data, TS_BigEndianExplicit));
         },
         "WLDB ERROR: unsupported attribute: (0040,0020) ScheduledProcedureStepStatus\n"
         "            in worklist database file: DIR/bad.wl\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseDirectory base;
        const std::string dir = base.title("BAD");
        writeEntry(dir + "/good.wl", "DOE^JOHN");
        c.make(dir);
        WorklistDatabase db(dir.c_str());
        std::unique_ptr<DcmDataset> query(everyDoe());
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        EXPECT_EQ(WLM_StatusUnableToProcess, db.startFindRequest(query.get()));
        std::string expected = c.message;
        // The directory is made anew for each case, so its path can only be filled in now. The
        // loop is needed because the subdirectory case names it twice.
        for (size_t at = expected.find("DIR"); at != std::string::npos; at = expected.find("DIR", at))
            expected.replace(at, 3, dir);
        // Searched for and not compared as a whole, because in several cases the text starts in
        // the middle of a message, after the reason the file reader gives.
        EXPECT_NE(std::string::npos, err.text().find(expected)) << err.text();
        EXPECT_EQ("Error in SCP Worklist Database", comment(db));
        EXPECT_EQ(nullptr, db.invalidValueTags());
        // A scan that stopped keeps nothing to send, and holds no lock.
        EXPECT_EQ(0u, db.matchesLeft());
        EXPECT_FALSE(db.holdsReadLock());
        EXPECT_TRUE(lockableExclusively(dir + "/lockfile"));
    }
}

TEST(WorklistDatabase, FilesInEveryUncompressedSyntaxAnswerAlike)
{
    BaseDirectory base;
    const std::string dir = base.title("SYNTAX");
    // The same entry is stored four ways, so any difference between the responses can only come
    // from how a file was decoded. All four must match, whatever order the directory lists them
    // in.
    writeEntry(dir + "/implicit.wl", "DOE^JANE", TS_LittleEndianImplicit);
    writeEntry(dir + "/explicit.wl", "DOE^JANE", TS_LittleEndianExplicit);
    writeEntry(dir + "/bigendian.wl", "DOE^JANE", TS_BigEndianExplicit);
    writeEntry(dir + "/bare.wl", "DOE^JANE", TS_LittleEndianImplicit, false);
    // Names that are no worklist files are never opened (they would fail).
    for (const char* other : {"upper.WL", "backup.wl.bak", "longer.wlx", "wl"})
        writeAll(dir + "/" + other, "not DICOM");
    // A valid file whose name does not match DOE*: it is read but not kept, which is why four
    // matches are left and not five.
    writeEntry(dir + "/other.wl", "ROE^RICHARD", TS_LittleEndianExplicit);

    WorklistDatabase db(dir.c_str());
    std::unique_ptr<DcmDataset> query(everyDoe());
    StreamCapture out(std::cout);
    ASSERT_EQ(WLM_StatusPending, db.startFindRequest(query.get()));
    // Only the matching files are kept.
    EXPECT_EQ(4u, db.matchesLeft());
    std::vector<Uint16> statuses;
    const std::vector<std::unique_ptr<DcmDataset>> responses = drain(db, statuses);
    EXPECT_EQ((std::vector<Uint16>{WLM_StatusPending, WLM_StatusPending, WLM_StatusPending, WLM_StatusPending,
                                   WLM_StatusSuccess}),
              statuses);
    for (const std::unique_ptr<DcmDataset>& r : responses) {
        // A response carries exactly the tags of the query. The patient ID P1 is in every file but
        // was not asked for, so it must not turn up here.
        EXPECT_EQ(tagsOf(query.get()), tagsOf(r.get()));
        EXPECT_EQ("DOE^JANE", text(r.get(), DCM_PatientsName));
        const Uint16* pregnancy = ushortOfTag(r.get(), DCM_PregnancyStatus);
        ASSERT_NE(nullptr, pregnancy);
        // This number is the test of the byte order: the big endian file stores 3 as 00 03, which
        // would read as 768 if the bytes were not swapped.
        EXPECT_EQ(3, *pregnancy);
        DcmSequenceOfItems* steps = sequenceOf(r.get(), DCM_ScheduledProcedureStepSequence);
        ASSERT_NE(nullptr, steps);
        ASSERT_EQ(1u, steps->getItemCount());
        EXPECT_EQ("CT", text(steps->getItem(0), DCM_Modality));
        EXPECT_EQ("CT1", text(steps->getItem(0), DCM_ScheduledStationAETitle));
    }
    EXPECT_EQ(std::string::npos, out.text().find("upper.WL"));
    EXPECT_EQ(std::string::npos, out.text().find("backup.wl.bak"));
    // The file that did not match is listed all the same, because paths are printed for files read
    // and not for files kept. That makes the two checks above meaningful: a file missing from the
    // output was not opened.
    EXPECT_NE(std::string::npos, out.text().find(dir + "/other.wl\n"));
}

TEST(WorklistDatabase, FilesWrittenByPydicomInEverySyntax)
{
    // The test needs a second, independent writer of DICOM files. Where Python or the module is
    // missing, the command gives a nonzero result and the test is skipped rather than failed.
    if (std::system("/usr/bin/python3 -c 'import pydicom' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-pydicom is not installed (/usr/bin/python3 cannot import pydicom)";
    BaseDirectory base;
    const std::string dir = base.title("PYDICOM");
    const std::string script = base.path() + "/make.py";
    // The script writes one entry in three syntaxes: implicit little endian, explicit little
    // endian and explicit big endian. The four backslashes of the station title become two in the
    // Python source and one in the value, where a backslash separates two values, MR1 and CT7.
    writeAll(script,
             "import sys\n"
             "from pydicom.dataset import Dataset, FileMetaDataset\n"
             "from pydicom.sequence import Sequence\n"
             "for path, uid, implicit, little in [\n"
             "        (sys.argv[1] + '/il.wl', '1.2.840.10008.1.2', True, True),\n"
             "        (sys.argv[1] + '/el.wl', '1.2.840.10008.1.2.1', False, True),\n"
             "        (sys.argv[1] + '/eb.wl', '1.2.840.10008.1.2.2', False, False)]:\n"
             "    ds = Dataset()\n"
             "    ds.PatientName = 'DOE^PY'\n"
             "    ds.PatientID = 'P9'\n"
             "    ds.PregnancyStatus = 4\n"
             "    step = Dataset()\n"
             "    step.Modality = 'CT'\n"
             "    step.ScheduledStationAETitle = 'MR1\\\\CT7'\n"
             "    step.ScheduledProcedureStepStartDate = '20000310'\n"
             "    step.ScheduledProcedureStepStartTime = '093000'\n"
             "    ds.ScheduledProcedureStepSequence = Sequence([step])\n"
             "    meta = FileMetaDataset()\n"
             "    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.31'\n"
             "    meta.MediaStorageSOPInstanceUID = '1.2.999.7'\n"
             "    meta.TransferSyntaxUID = uid\n"
             "    ds.file_meta = meta\n"
             "    ds.is_implicit_VR = implicit\n"
             "    ds.is_little_endian = little\n"
             "    ds.preamble = b'\\0' * 128\n"
             "    ds.save_as(path, write_like_original=False)\n");
    ASSERT_EQ(0, std::system(("/usr/bin/python3 '" + script + "' '" + dir + "'").c_str()));

    WorklistDatabase db(dir.c_str());
    // Each key tests another kind of matching: the ? stands for the single letter Y, CT7 is found
    // as the second of two station titles, and 093000 lies in the range 0900-1000 although the
    // bounds are given without seconds.
    std::unique_ptr<DcmDataset> query(dataset(
        {el(DCM_PatientsName, "DOE^P?"), el(DCM_PregnancyStatus),
         sps({item({el(DCM_ScheduledStationAETitle, "CT7"), el(DCM_ScheduledProcedureStepStartTime, "0900-1000")})})}));
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    ASSERT_EQ(WLM_StatusPending, db.startFindRequest(query.get())) << err.text();
    std::vector<Uint16> statuses;
    const std::vector<std::unique_ptr<DcmDataset>> responses = drain(db, statuses);
    ASSERT_EQ(3u, responses.size());
    for (const std::unique_ptr<DcmDataset>& r : responses) {
        EXPECT_EQ("DOE^PY", text(r.get(), DCM_PatientsName));
        ASSERT_NE(nullptr, ushortOfTag(r.get(), DCM_PregnancyStatus));
        EXPECT_EQ(4, *ushortOfTag(r.get(), DCM_PregnancyStatus));
        DcmSequenceOfItems* steps = sequenceOf(r.get(), DCM_ScheduledProcedureStepSequence);
        ASSERT_NE(nullptr, steps);
        ASSERT_EQ(1u, steps->getItemCount());
        // Both titles come back although only CT7 matched: the response takes the value from the
        // file, not from the key.
        EXPECT_EQ("MR1\\CT7", text(steps->getItem(0), DCM_ScheduledStationAETitle));
        EXPECT_EQ("093000", text(steps->getItem(0), DCM_ScheduledProcedureStepStartTime));
    }
}

TEST(WorklistDatabase, ValuesAreAllReadBeforeTheLockIsReleased)
{
    BaseDirectory base;
    const std::string dir = base.title("LONG");
    // Longer than the part of a value the first read takes in.
    const std::string comments(6001, 'c');
    std::unique_ptr<DcmDataset> data(dataset(
        {el(DCM_PatientsName, "DOE^LONG"),
         sps({item({el(DCM_Modality, "CT"), el(DCM_CommentsOnTheScheduledProcedureStep, comments.c_str())})})}));
    ASSERT_TRUE(writeWorklistFile(dir + "/long.wl", *data, TS_LittleEndianExplicit));

    WorklistDatabase db(dir.c_str());
    // The name key is empty and so matches any entry. The step sequence is asked for without an
    // item, and the response must then still hold the step of the file with its comments.
    std::unique_ptr<DcmDataset> query(dataset({el(DCM_PatientsName), sps({})}));
    StreamCapture out(std::cout);
    ASSERT_EQ(WLM_StatusPending, db.startFindRequest(query.get()));
    // A writer replaces the file once the lock is free.
    writeAll(dir + "/long.wl", std::string(readAll(dir + "/long.wl").size(), 'x'));
    // The file was first overwritten with as many x bytes as it had before, so a value read only
    // now would come out wrong or missing. The 6001 characters compared below can thus only come
    // from what the request itself loaded.
    std::filesystem::remove(dir + "/long.wl");

    // Starts as something other than pending, so the check below proves that the call set it.
    Uint16 status = 0;
    std::unique_ptr<DcmDataset> response(db.nextFindResponse(&status));
    EXPECT_EQ(WLM_StatusPending, status);
    DcmSequenceOfItems* steps = sequenceOf(response.get(), DCM_ScheduledProcedureStepSequence);
    ASSERT_NE(nullptr, steps);
    ASSERT_EQ(1u, steps->getItemCount());
    EXPECT_EQ(comments, text(steps->getItem(0), DCM_CommentsOnTheScheduledProcedureStep));
}

TEST(WorklistDatabase, ExclusiveHolderOfTheLockfileMakesTheReaderWaitASecondAtMost)
{
    struct Case
    {
        const char* what;
        int holdMs;             // how long the writer keeps the lock
        Uint32 matches;         // what the reader sees
        bool lockMessage;
        // Half of the 10 s for which the second writer keeps the lock, so a reader that waited for
        // its release would fail, while the 1 s wait for the lock leaves slow machines room to
        // spare.
        std::int64_t atMostMs;  // how long the query may take
    };
    const Case cases[] = {
        // The reader waits for it, and so sees the directory as the writer
        // left it.
        {"a writer that lets go soon", 400, 2, false, 5000},
        // The reader does not wait for it: it reads what is there, unlocked.
        {"a writer that keeps the lock", 10000, 1, true, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaseDirectory base;
        const std::string dir = base.title("LOCKED");
        // Seen in both cases, as it is there before the lock is taken. It is the one match of the
        // second case; the late entry makes it two in the first.
        writeEntry(dir + "/first.wl", "DOE^FIRST");
        // The entry the writer adds while it holds the lock, made beforehand
        // so that the child only writes bytes.
        writeEntry(base.path() + "/late.bytes", "DOE^LATE");
        const std::string lateBytes = readAll(base.path() + "/late.bytes");
        const std::string lockPath = dir + "/lockfile";
        // The name does not end in .wl, so a scan that runs without the lock passes over the
        // half-written file. Both names lie in the same directory, where rename() puts the whole
        // file in place in one step.
        const std::string partial = dir + "/late.part";
        const std::string late = dir + "/late.wl";

        // The writer adds an entry under another name and renames it into
        // place before it lets go.
        lockholder::ExclusiveLockHolder writer(lockPath, c.holdMs, [&] {
            // The writer uses plain system calls on strings built beforehand. The body makes no
            // strings or data sets of its own.
            const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool written =
                out >= 0 && ::write(out, lateBytes.data(), lateBytes.size()) == static_cast<ssize_t>(lateBytes.size());
            if (out >= 0)
                ::close(out);
            // A failed open or a short write skips the rename, so an incomplete entry does not get
            // a worklist name.
            return written && ::rename(partial.c_str(), late.c_str()) == 0;
        });
        // The lock must be held before the query starts. Otherwise the reader could get in first,
        // and neither case would test any waiting.
        ASSERT_TRUE(writer.holds());

        WorklistDatabase db(dir.c_str());
        std::unique_ptr<DcmDataset> query(everyDoe());
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        // A steady clock, so that setting the system time during the test cannot change the
        // measured duration.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WLM_StatusPending, db.startFindRequest(query.get()));
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LE(tookMs, c.atMostMs);
        EXPECT_EQ(c.matches, db.matchesLeft());
        // Holds in both cases, for different reasons: in the first the lock was granted and
        // released after the scan, in the second it was never obtained.
        EXPECT_FALSE(db.holdsReadLock());
        if (c.lockMessage) {
            EXPECT_EQ("error: cannot set read lock on file " + lockPath +
                          "\nread lock not granted within 1 s: another process holds the lock; the worklist files "
                          "are read without it\nerror: no readlock to release\n",
                      err.text());
            // The writer still held the lock while the files were read.
            EXPECT_FALSE(lockableExclusively(lockPath));
        } else {
            EXPECT_EQ("", err.text());
            // Asked only of the writer that lets go after 400 ms, whose added entry the match
            // count depends on; the other would keep the test waiting for the rest of its 10 s.
            EXPECT_EQ(0, writer.wait());
        }
    }
}

// Zero is a valid descriptor, so code that took it for "no lock" would refuse to release the lock
// or leave it held. The test makes open() return 0 and then goes through taking, dropping and a
// whole query.
TEST(WorklistDatabase, DescriptorZeroIsAValidLock)
{
    BaseDirectory base;
    const std::string dir = base.title("ZERO");
    writeEntry(dir + "/one.wl", "DOE^ZERO");
    const std::string lockPath = dir + "/lockfile";

    // With standard input closed the lock file gets descriptor 0.
    const int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);
    ::close(0);
    StreamCapture err(std::cerr);
    // Results are collected in variables and checked after standard input is back, so no check can
    // leave the test while descriptor 0 is closed.
    bool taken = false;
    bool heldByZero = false;
    bool othersKeptOut = false;
    bool dropped = false;
    Uint16 status = 0;
    {
        WorklistDatabase db(dir.c_str());
        taken = db.takeReadLock(dir.c_str());
        struct stat zero, lock;
        // Equal inode numbers show that descriptor 0 really is the lock file; without this the
        // test could pass while the lock sat on another descriptor.
        heldByZero = ::fstat(0, &zero) == 0 && ::stat(lockPath.c_str(), &lock) == 0 && zero.st_ino == lock.st_ino;
        othersKeptOut = !lockableExclusively(lockPath);
        dropped = db.dropReadLock();
        StreamCapture out(std::cout);
        std::unique_ptr<DcmDataset> query(everyDoe());
        // Once the lock is dropped, descriptor 0 is free again, so the request runs its own taking
        // and releasing of the lock under the same condition.
        status = db.startFindRequest(query.get());
    }
    // Must come before standard input is restored: dup2() closes whatever is open as 0, and that
    // would release a lock left behind and hide the mistake.
    const bool freeAfterwards = lockableExclusively(lockPath);
    ::dup2(savedInput, 0);
    ::close(savedInput);

    EXPECT_TRUE(taken);
    EXPECT_TRUE(heldByZero);
    EXPECT_TRUE(othersKeptOut);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(WLM_StatusPending, status);
    EXPECT_TRUE(freeAfterwards);
    // No message at all, in particular not that there is no read lock to release, which a
    // descriptor 0 taken for "none" would bring.
    EXPECT_EQ("", err.text());
}

TEST(WorklistDatabase, LockCallsRefuseWhatTheyCannotDo)
{
    BaseDirectory base;
    const std::string dir = base.title("CALLS");
    WorklistDatabase db(dir.c_str());
    StreamCapture err(std::cerr);
    // Refused before any file is touched, so no lock is held afterwards and the release that
    // follows is refused as well.
    EXPECT_FALSE(db.takeReadLock(nullptr));
    EXPECT_FALSE(db.dropReadLock());
    ASSERT_TRUE(db.takeReadLock(dir.c_str()));
    EXPECT_TRUE(db.holdsReadLock());
    // A second lock on the same database is refused, but the first stays in force. The next check
    // shows that by still keeping an exclusive lock out, and one release is then enough to free
    // it.
    EXPECT_FALSE(db.takeReadLock(dir.c_str()));
    EXPECT_FALSE(lockableExclusively(dir + "/lockfile"));
    EXPECT_TRUE(db.dropReadLock());
    EXPECT_FALSE(db.dropReadLock());
    // Four refused calls, four messages, in the order of the calls. The successful calls in
    // between print nothing.
    EXPECT_EQ("error: NULL path not allowed\nerror: no readlock to release\nerror: nested read locks not allowed!\n"
              "error: no readlock to release\n",
              err.text());
    // A lock still held when the database goes is released with it.
    {
        WorklistDatabase holder(dir.c_str());
        ASSERT_TRUE(holder.takeReadLock(dir.c_str()));
    }
    EXPECT_TRUE(lockableExclusively(dir + "/lockfile"));
}

TEST(WorklistDatabase, CancelDropsTheMatchesLeft)
{
    BaseDirectory base;
    const std::string dir = base.title("CANCEL");
    for (const char* name : {"a", "b", "c"})
        writeEntry(dir + "/" + name + ".wl", "DOE^MANY");
    WorklistDatabase db(dir.c_str());
    db.setVerbose(true);
    std::unique_ptr<DcmDataset> query(everyDoe());
    StreamCapture out(std::cout);
    ASSERT_EQ(WLM_StatusPending, db.startFindRequest(query.get()));
    // Position 0 means that the output begins with this text: in verbose mode the headings come
    // before the first file path.
    EXPECT_EQ(0u, out.text().find("Checking C-FIND-RQ Identifiers\n=============================\n"
                                  "Worklist Database Files\n"));
    Uint16 status = 0;
    std::unique_ptr<DcmDataset> first(db.nextFindResponse(&status));
    EXPECT_EQ(WLM_StatusPending, status);
    // Three entries match and one has been handed out. The count covers the responses still to
    // come, not those already sent.
    EXPECT_EQ(2u, db.matchesLeft());
    // The cancel status is returned by this call alone. A response asked for afterwards ends like
    // a query that has run out of matches, with success and an empty data set.
    EXPECT_EQ(WLM_StatusCancel, db.terminateFindRequest());
    EXPECT_EQ(0u, db.matchesLeft());
    std::unique_ptr<DcmDataset> after(db.nextFindResponse(&status));
    EXPECT_EQ(WLM_StatusSuccess, status);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(0u, after->getElementCount());

    // The next request on the same association starts afresh.
    ASSERT_EQ(WLM_StatusPending, db.startFindRequest(query.get()));
    // All three again: the new request scans the directory itself and takes over neither the
    // cancelled state nor the count of the earlier one.
    EXPECT_EQ(3u, db.matchesLeft());
}

TEST(WorklistDatabase, AResponseTooLongForTheResponseSyntaxEndsTheQueryWithUnableToProcess)
{
    BaseDirectory base;
    const std::string dir = base.title("LONG");
    writeEntry(dir + "/short.wl", "DOE^SHORT");
    // In explicit VR this kind of text has a 16-bit length field, which holds at most 65535, so
    // 70000 characters cannot be encoded. Implicit VR has 32-bit lengths, which is why the file
    // below is written in that syntax.
    const std::string overlong(70000, 'c');
    std::unique_ptr<DcmDataset> data(
        dataset({el(DCM_PatientsName, "DOE^LONG"),
                 sps({item({el(DCM_Modality, "CT"), el(DCM_ScheduledStationAETitle, "CT1"),
                            el(DCM_CommentsOnTheScheduledProcedureStep, overlong.c_str())})})}));
    ASSERT_TRUE(writeWorklistFile(dir + "/long.wl", *data, TS_LittleEndianImplicit));
    // The comments must be asked for: a response holds only what the query names, and the value is
    // too long only where it is to be sent.
    std::unique_ptr<DcmDataset> query(
        dataset({el(DCM_PatientsName, "DOE*"), sps({item({el(DCM_CommentsOnTheScheduledProcedureStep)})})}));

    struct Case
    {
        const char* what;
        DcmTransferSyntaxId syntax;
        bool fails;
    };
    const Case cases[] = {{"explicit VR", TS_LittleEndianExplicit, true},
                          {"implicit VR", TS_LittleEndianImplicit, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorklistDatabase db(dir.c_str());
        // Set before the request, as it decides whether a response can be encoded. The syntax of
        // the stored file plays no part in that.
        db.setResponseTransferSyntax(c.syntax);
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        // The request itself succeeds even in the failing case, since both files are readable and
        // match. The overlong value ends the query later, when its response is due.
        ASSERT_EQ(WLM_StatusPending, db.startFindRequest(query.get()));
        std::vector<Uint16> statuses;
        std::vector<std::unique_ptr<DcmDataset>> responses = drain(db, statuses);
        std::vector<std::string> names;
        for (const auto& r : responses)
            names.push_back(text(r.get(), DCM_PatientsName));
        if (!c.fails) {
            EXPECT_EQ((std::vector<Uint16>{WLM_StatusPending, WLM_StatusPending, WLM_StatusSuccess}), statuses);
            EXPECT_EQ("", err.text());
            continue;
        }
        // The entry before it in the scan, if any, went out; none after it.
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(WLM_StatusUnableToProcess, statuses.back());
        // Depending on the order of the scan there is either the failure alone, or one pending
        // status for the short entry and then the failure.
        EXPECT_LE(statuses.size(), 2u);
        for (const std::string& name : names)
            EXPECT_EQ("DOE^SHORT", name);
        // If the long entry came first, the short one was still waiting; it is dropped with the
        // failure and not sent afterwards.
        EXPECT_EQ(0u, db.matchesLeft());
        EXPECT_EQ("Error in SCP Worklist Database", comment(db));
        EXPECT_EQ(nullptr, db.invalidValueTags());
        EXPECT_EQ("WLDB: error: value too long for LittleEndianExplicit: (0040,0400) "
                  "CommentsOnTheScheduledProcedureStep: worklist file: " + dir + "/long.wl\n",
                  err.text());
        // The next request starts afresh, without the status detail.
        std::unique_ptr<DcmDataset> shortOnly(dataset({el(DCM_PatientsName, "DOE^SHORT")}));
        // The name without a wildcard matches only the short entry, so the same database, still
        // set to explicit VR, can answer again.
        EXPECT_EQ(WLM_StatusPending, db.startFindRequest(shortOnly.get()));
        EXPECT_EQ(1u, db.matchesLeft());
        // The comment of the failed query must not stick, or it would go out with the answers to a
        // request that is in order.
        EXPECT_EQ("<none>", comment(db));
    }
}
