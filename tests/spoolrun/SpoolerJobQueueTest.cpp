// The spool directory's job files of one spooler instance: which files are
// read, the queue they make, each job resolved through the image index and
// printed with its own film session settings, and the terminate job.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/spoolrun/SpoolerJobQueue.h"
#include "apps/spoolrun/SpoolerContextSteps.h"
#include "tests/print/GLYXIndexTestSupport.h"
#include "tests/spoolrun/SpoolerTestSupport.h"

namespace {

using cfgtest::TempDirectory;
using indextest::IndexEntry;
using spooltest::joined;

bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The real print side of this build, with the printing of a file replaced
// by a record of the file and of the film session settings it would go
// with.
class PrintRecorder : public SpoolerContextSteps
{
public:
    explicit PrintRecorder(const char* config) : SpoolerContextSteps(config) {}

    DcmCondition printStoredPrintFile(const char* fileName) override
    {
        GLYXPrintContext& c = context();
        printed.push_back(std::string(fileName) + " [" + c.mediumType().c_str() + "|" + c.filmDestination().c_str() +
                          "|" + c.sessionLabel().c_str() + "|" + c.printPriority().c_str() + "|" +
                          c.ownerID().c_str() + "|" + std::to_string(c.numberOfCopies()) + "]" +
                          (c.imageIndex().indexOpen() ? " index still open" : ""));
        return fileName == failing ? DC_IllegalCall : DC_Normal;
    }

    std::vector<std::string> printed;
    std::string failing;
};

class SpoolerJobQueue : public spooltest::SpoolerTest
{
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        spoolerSettings.logStream = &log;
        ASSERT_FALSE(root.path().empty());
        ASSERT_EQ(::mkdir(root.file("spool").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(root.file("db").c_str(), 0700), 0);
        ASSERT_TRUE(indextest::writeIndex(root.file("db"), index));
        writeConfig(root.file("spool"));
    }

    void writeConfig(const std::string& spoolDirectory)
    {
        root.write("spool.cfg", "[[GENERAL]]\n[DATABASE]\nDIRECTORY = " + root.file("db") +
                                    "\n[PRINT]\nDIRECTORY = " + spoolDirectory +
                                    "\n[[COMMUNICATION]]\n[LP1]\nTYPE = PRINTER\nHOSTNAME = h\nPORT = 104\n"
                                    "AETITLE = P\n");
    }
    void job(const std::string& name, const std::string& text) { root.write("spool/" + name, text); }
    std::string spool(const std::string& name) const { return root.file("spool/" + name); }
    std::string logged() const
    {
        std::string text = log.str();
        const std::string dir = root.file("spool");
        for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir))
            text.replace(at, dir.size(), "{spool}");
        return text;
    }

    static std::string jobFor(const std::string& n) { return "study 1.2." + n + "\nseries 1.2." + n + ".1\ninstance 1.2." + n + ".1.1\n"; }

    const std::vector<IndexEntry> index = {
        {"db/sp10.dcm", "1.2.10", "1.2.10.1", "1.2.10.1.1", "STORED_PRINT"},
        {"db/sp20.dcm", "1.2.20", "1.2.20.1", "1.2.20.1.1", "STORED_PRINT"},
        {"db/\x1b[2Jsp30.dcm", "1.2.30", "1.2.30.1", "1.2.30.1.1", "STORED_PRINT"},
    };
    TempDirectory root;
    std::ostringstream log;
};

} // namespace

TEST(SpoolerJobNames, WhichEntriesAreJobFilesOfThisInstance)
{
    struct Case { const char* name; const char* prefix; bool job; };
    const Case cases[] = {
        {"p_P_1.job", "p_P_", true},
        {"p_P_.job", "p_P_", true},
        {"p_P_1.JOB", "p_P_", false},
        {"q_P_1.job", "p_P_", false},
        {"p_Q_1.job", "p_P_", false},
        {"P_P_1.job", "p_P_", false},
        {"p_P_1.job.old", "p_P_", false},
        {"p_P_1.jobx", "p_P_", false},
        {"p_P_", "p_P_", false},
        {".job", "", false},
        {"x.job", "", true},
        {"p_P_/../x.job", "p_P_", false},
        {nullptr, "p_P_", false},
        {"p_P_1.job", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isJobFileName(c.name, c.prefix), c.job) << (c.name ? c.name : "null");

    struct PathCase { const char* directory; const char* name; const char* path; };
    const PathCase paths[] = {
        {"/var/spool/print", "p_P_1.job", "/var/spool/print/p_P_1.job"},
        {"", "p_P_1.job", "p_P_1.job"},
        {nullptr, "p_P_1.job", "p_P_1.job"},
        {"spool", "../p_P_1.job", nullptr},
        {"spool", "sub/p_P_1.job", nullptr},
        {"spool", "..", nullptr},
        {"spool", ".", nullptr},
        {"spool", "", nullptr},
    };
    for (const PathCase& c : paths) {
        FndString path("stale");
        EXPECT_EQ(jobFilePath(c.directory, c.name, path), c.path != nullptr) << c.name;
        EXPECT_EQ(std::string(path.c_str()), c.path ? c.path : "") << c.name;
    }
}

TEST_F(SpoolerJobQueue, JobsAreResolvedThroughTheIndexAndPrintedWithTheirOwnSettings)
{
    job("j_LP1_1.job", jobFor("10") + "mediumtype BLUE FILM\ndestination MAGAZINE\nlabel Ward 3\npriority HIGH\n"
                                      "owner_id dr who\ncopies 250\n");
    job("j_LP1_2.job", jobFor("20"));  // the printer's defaults again
    job("j_LP1_3.job", jobFor("99") + "label not in the index\n");
    job("j_LP1_4.job", jobFor("20") + "copies 2\n");
    // Not this instance's.
    job("j_LP2_1.job", jobFor("10"));
    job("k_LP1_1.job", jobFor("10"));
    job("j_LP1_5.JOB", jobFor("10"));
    job("j_LP1_6.job.old", jobFor("10"));

    PrintRecorder steps(root.file("spool.cfg").c_str());
    steps.failing = "db/sp20.dcm";
    int terminate = 0;
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    EXPECT_EQ(steps.queuedJobs().size(), 4u);
    EXPECT_EQ(terminate, 0);
    steps.runQueuedJobs();
    EXPECT_EQ(joined(steps.printed), "db/sp10.dcm [BLUE FILM|MAGAZINE|Ward 3|HIGH|dr who|250], "
                                     "db/sp20.dcm [|||||0], db/sp20.dcm [|||||2]");
    EXPECT_TRUE(steps.queuedJobs().empty());
    EXPECT_FALSE(steps.context().imageIndex().indexOpen());
    EXPECT_EQ(logged(), "spooler: error occured during spooling of Stored Print object 'db/sp20.dcm'\n"
                        "spooler: unable to find Stored Print object for print job in database\n"
                        "spooler: error occured during spooling of Stored Print object 'db/sp20.dcm'\n");
    for (const char* name : {"j_LP1_1.job", "j_LP1_2.job", "j_LP1_3.job", "j_LP1_4.job"}) {
        EXPECT_FALSE(exists(spool(name))) << name;
        EXPECT_TRUE(exists(spool(name) + ".old")) << name;
    }
    for (const char* name : {"j_LP2_1.job", "k_LP1_1.job", "j_LP1_5.JOB", "j_LP1_6.job.old"})
        EXPECT_TRUE(exists(spool(name))) << name << " is not this instance's";
    EXPECT_FALSE(exists(spool("j_LP1_6.job.old.old")));
}

TEST_F(SpoolerJobQueue, ATerminateJobEndsThePassAndIsNeverPrinted)
{
    job("j_LP1_1.job", jobFor("10"));
    job("j_LP1_2.job", jobFor("20") + "terminate\n");
    job("j_LP1_3.job", "terminate\n");
    job("j_LP1_4.job", jobFor("20"));
    PrintRecorder steps(root.file("spool.cfg").c_str());
    int terminate = 0;
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    EXPECT_EQ(terminate, 1);
    steps.runQueuedJobs();
    EXPECT_EQ(joined(steps.printed), "db/sp10.dcm [|||||0], db/sp20.dcm [|||||0]");
    EXPECT_EQ(log.str(), "");

    // The flag is never cleared by a later pass.
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    EXPECT_EQ(terminate, 1);
}

TEST_F(SpoolerJobQueue, BadJobFilesAreReportedAndTheOthersStillPrinted)
{
    job("j_LP1_1.job", jobFor("10") + "colour red\n");
    job("j_LP1_2.job", "study 1.2.10\n");
    job("j_LP1_3\x1b[2J.job", "\x1b]0;owned\x07 x\n");
    root.write("secret", jobFor("10"));
    ASSERT_EQ(::symlink(root.file("secret").c_str(), spool("j_LP1_4.job").c_str()), 0);
    ASSERT_EQ(::mkfifo(spool("j_LP1_5.job").c_str(), 0600), 0);
    job("j_LP1_6.job", jobFor("20"));
    PrintRecorder steps(root.file("spool.cfg").c_str());
    int terminate = 0;
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    steps.runQueuedJobs();
    EXPECT_EQ(joined(steps.printed), "db/sp20.dcm [|||||0]");
    EXPECT_EQ(logged(),
              "spooler: unknown keyword 'colour' in job file '{spool}/j_LP1_1.job'\n"
              "spooler: parsing of job file '{spool}/j_LP1_1.job' failed.\n"
              "spooler: UIDs missing in job file '{spool}/j_LP1_2.job'\n"
              "spooler: parsing of job file '{spool}/j_LP1_2.job' failed.\n"
              "spooler: unknown keyword '\\x1b]0;owned\\x07' in job file '{spool}/j_LP1_3\\x1b[2J.job'\n"
              "spooler: parsing of job file '{spool}/j_LP1_3\\x1b[2J.job' failed.\n"
              "spooler: job file '{spool}/j_LP1_4.job' is a symbolic link, not read\n"
              "spooler: parsing of job file '{spool}/j_LP1_4.job' failed.\n"
              "spooler: job file '{spool}/j_LP1_5.job' is not a plain file, not read\n"
              "spooler: parsing of job file '{spool}/j_LP1_5.job' failed.\n");
    // Read once: the next pass finds nothing to say.
    log.str("");
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    EXPECT_TRUE(steps.queuedJobs().empty());
    EXPECT_EQ(log.str(), "");
}

TEST_F(SpoolerJobQueue, ASpoolDirectoryThatCannotBeReadEndsTheSpooler)
{
    writeConfig(root.file("missing"));
    PrintRecorder steps(root.file("spool.cfg").c_str());
    int terminate = 0;
    EXPECT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_IllegalCall);
    EXPECT_EQ(log.str(), "error: unable to read spool directory '" + root.file("missing") + "'\n");
    log.str("");
    EXPECT_EQ(steps.scanSpoolDirectory(&terminate, nullptr), DC_IllegalCall);
    EXPECT_EQ(steps.scanSpoolDirectory(&terminate, "../j_LP1_"), DC_IllegalCall);
    EXPECT_EQ(log.str(), "error: job name prefix '../j_LP1_' is not a plain name\n");
    EXPECT_EQ(terminate, 0);
}

TEST_F(SpoolerJobQueue, PrintingThroughTheRealStepsReportsBothFailuresAndStampsTheIndex)
{
    const std::string indexPath = root.file("db/index.dat");
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, indexPath.c_str(), old, 0), 0);
    {
        // A run that read no job never touches the index.
        SpoolerContextSteps steps(root.file("spool.cfg").c_str());
        int terminate = 0;
        ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
        steps.runQueuedJobs();
    }
    struct stat info;
    ASSERT_EQ(::stat(indexPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1000);

    job("j_LP1_1.job", jobFor("30") + "label L\n");
    job("j_LP1_2.job", jobFor("10"));
    {
        SpoolerContextSteps steps(root.file("spool.cfg").c_str());
        steps.setLogStream(&log);
        int terminate = 0;
        ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
        steps.runQueuedJobs();
        // The last job's settings were applied before its printing failed.
        EXPECT_EQ(std::string(steps.context().sessionLabel().c_str()), "");
        EXPECT_EQ(log.str(),
                  "spooler: unable to load file 'db/\\x1b[2Jsp30.dcm': No such file or directory\n"
                  "spooler: file 'db/\\x1b[2Jsp30.dcm' is not a valid Stored Print object\n"
                  "spooler: error occured during spooling of Stored Print object 'db/\\x1b[2Jsp30.dcm'\n"
                  "spooler: unable to load file 'db/sp10.dcm': No such file or directory\n"
                  "spooler: file 'db/sp10.dcm' is not a valid Stored Print object\n"
                  "spooler: error occured during spooling of Stored Print object 'db/sp10.dcm'\n");
        EXPECT_TRUE(spoolerSettings.storedPrintAttempted);
        job("j_LP1_3.job", jobFor("10"));
        ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
        EXPECT_EQ(steps.queuedJobs().size(), 1u);
        steps.clearQueuedJobs();
        EXPECT_TRUE(steps.queuedJobs().empty());
    }
    ASSERT_EQ(::stat(indexPath.c_str(), &info), 0);
    EXPECT_GE(info.st_mtime, std::time(nullptr) - 60);
}
