/*
 * Takes the spooler's log through its life on real files in temporary directories: building the
 * name, opening, writing and closing. The state is global, since openLogFile leads
 * spoolerSettings.logStream to the file, so a second run within one test starts with
 * resetSpoolerSettings. A normal end goes through closeLogAtNormalEnd, which decides whether the
 * file stays, while an error end is closed by runSpoolerMode itself. The outcome is then read back
 * from disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "apps/spoolrun/SpoolerLog.h"
#include "apps/spoolrun/SpoolerLoops.h"
#include "apps/spoolrun/SpoolerOptions.h"
#include "tests/spoolrun/SpoolerTestSupport.h"

namespace {

using cfgtest::TempDirectory;

std::string contents(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so a missing log shows up as a text
    // mismatch.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a symbolic link counts as existing whatever it points to.
    return ::lstat(path.c_str(), &info) == 0;
}

class SpoolerLog : public spooltest::SpoolerTest
{
protected:
    // The settings of a spooler-mode run of job prefix job on printer LP1
    // that does not wait between passes.
    static void spoolerRun(bool verbose)
    {
        spoolerSettings.jobPrefix = "job";
        spoolerSettings.printerID = "LP1";
        spoolerSettings.sleepSeconds = 0;
        spoolerSettings.verbose = verbose;
    }
};

TEST_F(SpoolerLog, FileNameOnlyFromPlainNames)
{
    struct Case
    {
        const char* directory;
        const char* prefix;
        const char* printer;
        const char* path;  // null: refused
    };
    // A separator, dot or space in prefix or printer is refused, as is an empty or null name. The
    // directory is taken as given: '/' joins it to the name even after a Windows path, and is left
    // out when the directory is empty or null.
    const Case cases[] = {
        {"logs", "job", "LP1", "logs/job_LP1.log"},
        {"/var/log/spool", "j-1_X", "PRINTER_2", "/var/log/spool/j-1_X_PRINTER_2.log"},
        {"C:\\spool", "job", "LP1", "C:\\spool/job_LP1.log"},
        {"", "job", "LP1", "job_LP1.log"},
        {nullptr, "job", "LP1", "job_LP1.log"},
        {"logs", "../job", "LP1", nullptr},
        {"logs", "job", "../../etc/LP1", nullptr},
        {"logs", "a\\b", "LP1", nullptr},
        {"logs", "job", "LP 1", nullptr},
        {"logs", "job.x", "LP1", nullptr},
        {"logs", "", "LP1", nullptr},
        {"logs", "job", "", nullptr},
        {"logs", nullptr, "LP1", nullptr},
        {"logs", "job", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The old text shows that a refusal also empties the path: prefix '../job' must give false
        // and no text, not 'previous'.
        FndString path("previous");
        const bool built = buildLogFileName(c.directory, c.prefix, c.printer, path);
        EXPECT_EQ(built, c.path != nullptr) << (c.prefix ? c.prefix : "(null)") << " " << (c.printer ? c.printer : "(null)");
        EXPECT_STREQ(path.c_str(), c.path != nullptr ? c.path : "");
    }
}

TEST_F(SpoolerLog, NormalEndRemovesOnlyALogThatTellsNothing)
{
    struct Case
    {
        const char* what;
        const char* earlierRuns;  // what the file held before this run
        const char* message;      // written between the frame lines
        bool storedPrintAttempted;
        bool kept;
    };
    // Frame lines alone do not keep a log: the first case writes 'started' and still loses its
    // file. One reason is enough to keep it: a message, a Stored Print file taken up, or text from
    // before this run.
    const Case cases[] = {
        {"a run that printed and reported nothing", nullptr, nullptr, false, false},
        {"a run that reported an error", nullptr, "spooler: parsing of job file 'x' failed.", false, true},
        {"a run that took up a Stored Print file", nullptr, nullptr, true, true},
        {"a log that earlier runs wrote to", "earlier run\n", nullptr, false, true},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that the log of one case is not taken for the earlier
        // runs of the next.
        TempDirectory dir;
        resetSpoolerSettings();
        const std::string path = dir.file("job_LP1.log");
        if (c.earlierRuns != nullptr)
            dir.write("job_LP1.log", c.earlierRuns);
        ASSERT_TRUE(openLogFile(path.c_str())) << c.what;
        EXPECT_TRUE(logFileOpen());
        writeLogFrame("started\n");
        if (c.message != nullptr)
            *spoolerSettings.logStream << c.message << std::endl;
        spoolerSettings.storedPrintAttempted = c.storedPrintAttempted;
        closeLogAtNormalEnd(FndString(path.c_str()));
        EXPECT_FALSE(logFileOpen());
        EXPECT_EQ(spoolerSettings.logStream, &std::cerr);
        EXPECT_EQ(exists(path), c.kept) << c.what;
        if (c.kept) {
            const std::string text = contents(path);
            // Opening has to append: the last case must begin with 'earlier run', followed by
            // 'started'.
            const std::string expectedStart =
                std::string(c.earlierRuns ? c.earlierRuns : "") + "started\n" + (c.message ? c.message : "");
            EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart) << c.what;
            EXPECT_NE(text.find("terminating\n"), std::string::npos) << c.what;
        }
    }
}

TEST_F(SpoolerLog, ErrorExitKeepsTheLogWithItsClosingLines)
{
    TempDirectory dir;
    const std::string path = dir.file("job_LP1.log");
    ASSERT_TRUE(openLogFile(path.c_str()));
    writeLogFrame("started\n");
    spooltest::RecordingSteps steps;
    steps.failAtScan = 1;
    spoolerRun(false);
    EXPECT_EQ(runSpoolerMode(steps, 0), spoolerConfigurationError);
    EXPECT_FALSE(logFileOpen()) << "the error exit closes the log";
    const std::string text = contents(path);
    const std::string start = "started\nspooler: non recoverable error occured, terminating.\n\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    // 12 is the length of 'terminating' with its line end, so nothing may follow the closing line.
    EXPECT_EQ(text.substr(text.size() - 12), "terminating\n");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask leaves the permission bits: the owner may read and write, group and others may do
    // neither.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SpoolerLog, NormalEndAfterAPassThatReportedSomething)
{
    TempDirectory dir;
    const std::string path = dir.file("job_LP1.log");
    ASSERT_TRUE(openLogFile(path.c_str()));
    writeLogFrame("started\n");
    spooltest::RecordingSteps steps;
    steps.terminateAtScan = 2;
    steps.scanMessage = "spooler: UIDs missing in job file 'x'";
    spoolerRun(true);
    EXPECT_EQ(runSpoolerMode(steps, 0), 0);
    closeLogAtNormalEnd(FndString(path.c_str()));
    EXPECT_NE(contents(path).find("spooler: UIDs missing in job file 'x'\n"), std::string::npos);

    // The same run without the message leaves nothing behind.
    resetSpoolerSettings();
    ASSERT_TRUE(openLogFile(dir.file("quiet.log").c_str()));
    spooltest::RecordingSteps quiet;
    // Verbose is on to show that the goodbye line of such a run does not count as a report and
    // cannot keep the log.
    spoolerRun(true);
    EXPECT_EQ(runSpoolerMode(quiet, 0), 0);
    closeLogAtNormalEnd(FndString(dir.file("quiet.log").c_str()));
    EXPECT_FALSE(exists(dir.file("quiet.log")));
}

TEST_F(SpoolerLog, LogThatCannotBeOpenedLeavesTheConsole)
{
    TempDirectory dir;
    dir.write("target.txt", "kept");
    const std::string link = dir.file("job_LP1.log");
    ASSERT_EQ(::symlink(dir.file("target.txt").c_str(), link.c_str()), 0);
    std::ostringstream console;
    // std::cerr writes into console for the two calls and must get its own buffer back before
    // console is destroyed. No ASSERT may stand in between, as it could leave the test early.
    std::streambuf* saved = std::cerr.rdbuf(console.rdbuf());
    const bool opened = openLogFile(link.c_str());
    const bool missingDir = openLogFile(dir.file("nodir/job_LP1.log").c_str());
    std::cerr.rdbuf(saved);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(missingDir);
    EXPECT_EQ(spoolerSettings.logStream, &std::cerr);
    EXPECT_NE(console.str().find("warning: cannot open log file '" + link + "': it is a symbolic link"),
              std::string::npos)
        << console.str();
    EXPECT_NE(console.str().find("nodir/job_LP1.log': No such file or directory"), std::string::npos)
        << console.str();
    // Opening through the link would have truncated or extended the target, so its text must be
    // unchanged.
    EXPECT_EQ(contents(dir.file("target.txt")), "kept");
    // Nothing open: finishing writes nothing and removes nothing.
    closeLogAtNormalEnd(FndString(""));
    EXPECT_TRUE(exists(link));
}

} // namespace
