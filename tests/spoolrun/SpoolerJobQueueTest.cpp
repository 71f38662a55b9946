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

using spooltest::contents;
using spooltest::exists;

// The real print side of this build, with the printing of a file replaced
// by a record of the file and of the film session settings it would go
// with.
class PrintRecorder : public SpoolerContextSteps
{
public:
    explicit PrintRecorder(const char* config) : SpoolerContextSteps(config) {}

    // Runs in place of the real printing, at the moment the queue hands over a file. The settings
    // are read from the context right then, so each record shows what this one job would have been
    // printed with, for example "db/sp20.dcm [|||||2]" for a job that sets nothing but two copies.
    DcmCondition printStoredPrintFile(const char* fileName) override
    {
        GLYXPrintContext& c = context();
        printed.push_back(std::string(fileName) + " [" + c.mediumType().c_str() + "|" + c.filmDestination().c_str() +
                          "|" + c.sessionLabel().c_str() + "|" + c.printPriority().c_str() + "|" +
                          c.ownerID().c_str() + "|" + std::to_string(c.numberOfCopies()) + "]" +
                          (c.imageIndex().indexOpen() ? " index still open" : ""));
        // The comparison is by content, since one side is a std::string. A test names one file
        // here to make its jobs fail.
        return fileName == failing ? DC_IllegalCall : DC_Normal;
    }

    std::vector<std::string> printed;
    std::string failing;
};

// Builds a small installation below one scratch directory: the spool directory, an image index
// with three entries and a configuration that points at both. Tests drop job files into the spool
// directory, run a scan and then the queue, and compare the recorded prints, the log and the files
// left.
class SpoolerJobQueue : public spooltest::SpoolerTest
{
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        spoolerSettings.logStream = &log;
        ASSERT_FALSE(root.path().empty());
        // The directories have to exist before the index and the job files are written into them.
        // Each step is fatal, since a test on half an installation would fail for the wrong
        // reason.
        ASSERT_EQ(::mkdir(root.file("spool").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(root.file("db").c_str(), 0700), 0);
        ASSERT_TRUE(indextest::writeIndex(root.file("db"), index));
        writeConfig(root.file("spool"));
    }

    // Overwrites the configuration as a whole, so a test can call it again with another spool
    // directory, as long as it does so before it creates its steps object.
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
        // The search ends because "{spool}" does not contain the directory's path, so a replaced
        // place is not found again.
        for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir))
            text.replace(at, dir.size(), "{spool}");
        return text;
    }

    static std::string jobFor(const std::string& n) { return "study 1.2." + n + "\nseries 1.2." + n + ".1\ninstance 1.2." + n + ".1.1\n"; }

    // The paths are relative and no such files are expected where the tests run, which the last
    // test relies on. The third name holds an escape character to show that names taken from the
    // index are escaped in the log.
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
    // A name has to begin with the prefix and end in ".job", both compared with case. Nothing
    // needs to stand between them, so "p_P_.job" is accepted, but ".job" alone is not, even with
    // an empty prefix. A slash rules a name out although prefix and ending fit, and null on either
    // side gives false.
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
    // Without a directory, the name alone is the path. A null path in a row means refusal: the
    // name must be one plain entry, so anything with a slash, the two dot entries and the empty
    // name are turned down.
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
        // Starts with old text because a refusal must also clear the path; a caller that
        // overlooked the result would otherwise go on with the path from before.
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
    // A complete job whose UIDs the index lacks. It gets into the queue and fails only when the
    // queue is run.
    job("j_LP1_3.job", jobFor("99") + "label not in the index\n");
    job("j_LP1_4.job", jobFor("20") + "copies 2\n");
    // Not this instance's.
    job("j_LP2_1.job", jobFor("10"));
    // Of these, one has another first letter, one has its ending in capitals and one has ".old"
    // after it; each misses the prefix or the ending.
    job("k_LP1_1.job", jobFor("10"));
    job("j_LP1_5.JOB", jobFor("10"));
    job("j_LP1_6.job.old", jobFor("10"));

    PrintRecorder steps(root.file("spool.cfg").c_str());
    // Both jobs for this file will fail, one with default settings and one with two copies, so the
    // queue has to go on after a failure twice.
    steps.failing = "db/sp20.dcm";
    int terminate = 0;
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    // Four, although the third job is not in the index: the scan only reads the files, and the
    // UIDs are looked up when the queue is run.
    EXPECT_EQ(steps.queuedJobs().size(), 4u);
    EXPECT_EQ(terminate, 0);
    steps.runQueuedJobs();
    // The second job sets nothing, and its record is empty although the first one filled in each
    // setting: settings do not carry over from job to job. The third job is absent because without
    // an index entry there is no file to print.
    EXPECT_EQ(joined(steps.printed), "db/sp10.dcm [BLUE FILM|MAGAZINE|Ward 3|HIGH|dr who|250], "
                                     "db/sp20.dcm [|||||0], db/sp20.dcm [|||||2]");
    EXPECT_TRUE(steps.queuedJobs().empty());
    // The recorder also marks an index that is still open while a file is printed, and no mark
    // appeared above; here it is checked to be closed after the run too.
    EXPECT_FALSE(steps.context().imageIndex().indexOpen());
    EXPECT_EQ(logged(), "spooler: error occured during spooling of Stored Print object 'db/sp20.dcm', job file "
                        "'{spool}/j_LP1_2.job' kept as '{spool}/j_LP1_2.job.failed'\n"
                        "spooler: unable to find Stored Print object for print job in database, job file "
                        "'{spool}/j_LP1_3.job' kept as '{spool}/j_LP1_3.job.failed'\n"
                        "spooler: error occured during spooling of Stored Print object 'db/sp20.dcm', job file "
                        "'{spool}/j_LP1_4.job' kept as '{spool}/j_LP1_4.job.failed'\n");
    // The printed job's file moved aside, the others are kept, as they
    // were, for another try.
    const std::pair<const char*, const char*> kept[] = {
        {"j_LP1_1.job", ".old"}, {"j_LP1_2.job", ".failed"}, {"j_LP1_3.job", ".failed"}, {"j_LP1_4.job", ".failed"}};
    // No job may stay under its original or its held name once the queue has run; either would
    // mean a file that was neither disposed of nor kept.
    for (const auto& k : kept) {
        EXPECT_FALSE(exists(spool(k.first))) << k.first;
        EXPECT_FALSE(exists(spool(k.first) + ".printing")) << k.first;
        EXPECT_TRUE(exists(spool(k.first) + k.second)) << k.first;
    }
    EXPECT_EQ(contents(spool("j_LP1_3.job.failed")), jobFor("99") + "label not in the index\n");
    for (const char* name : {"j_LP2_1.job", "k_LP1_1.job", "j_LP1_5.JOB", "j_LP1_6.job.old"})
        EXPECT_TRUE(exists(spool(name))) << name << " is not this instance's";
    // A scan that took the ".old" file for a job file would have moved it aside under a doubled
    // ending.
    EXPECT_FALSE(exists(spool("j_LP1_6.job.old.old")));
}

TEST_F(SpoolerJobQueue, ATerminateJobEndsThePassAndIsNeverPrinted)
{
    job("j_LP1_1.job", jobFor("10"));
    // Names a complete job and asks to terminate as well, so it could be printed if the terminate
    // line did not come first.
    job("j_LP1_2.job", jobFor("20") + "terminate\n");
    job("j_LP1_3.job", "terminate\n");
    job("j_LP1_4.job", jobFor("20"));
    PrintRecorder steps(root.file("spool.cfg").c_str());
    int terminate = 0;
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    EXPECT_EQ(terminate, 1);
    steps.runQueuedJobs();
    // Two jobs name sp20, the second and the fourth, but it is printed once: the second is a
    // terminate job. The fourth stands after both terminate files and still counts, so the scan
    // reads the directory to its end before the spooler stops.
    EXPECT_EQ(joined(steps.printed), "db/sp10.dcm [|||||0], db/sp20.dcm [|||||0]");
    EXPECT_EQ(log.str(), "");

    // The flag is never cleared by a later pass.
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    // The second scan finds no job file left and is given a flag that is already 1. A caller may
    // therefore hand in the same variable on each pass and test it at the end.
    EXPECT_EQ(terminate, 1);
}

TEST_F(SpoolerJobQueue, BadJobFilesAreReportedAndTheOthersStillPrinted)
{
    job("j_LP1_1.job", jobFor("10") + "colour red\n");
    job("j_LP1_2.job", "study 1.2.10\n");
    // The escape character is in both the file's name and its keyword, because both end up in the
    // same message and each has to be escaped there.
    job("j_LP1_3\x1b[2J.job", "\x1b]0;owned\x07 x\n");
    root.write("secret", jobFor("10"));
    ASSERT_EQ(::symlink(root.file("secret").c_str(), spool("j_LP1_4.job").c_str()), 0);
    ASSERT_EQ(::mkfifo(spool("j_LP1_5.job").c_str(), 0600), 0);
    job("j_LP1_6.job", jobFor("20"));
    PrintRecorder steps(root.file("spool.cfg").c_str());
    int terminate = 0;
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    steps.runQueuedJobs();
    // Five bad entries come before the good one, and none of them keeps the scan from going on or
    // gets anything into the queue.
    EXPECT_EQ(joined(steps.printed), "db/sp20.dcm [|||||0]");
    // Two messages for each bad entry: first the reason, given while the file is parsed, then a
    // line from the scan that the parsing failed.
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
    // Each bad entry was moved aside by the first scan, the link and the FIFO included, so this
    // scan has nothing to read.
    ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
    EXPECT_TRUE(steps.queuedJobs().empty());
    EXPECT_EQ(log.str(), "");
}

// Printer names may hold "_": a job file belongs to the configured target
// with the longest name whose job name prefix it matches, of whatever type,
// and every other spooler leaves it alone, unreported.
TEST_F(SpoolerJobQueue, AJobFileBelongsToTheTargetWithTheLongestName)
{
    // Three of the names begin with LP1 and an underscore or nothing more, so several prefixes fit
    // one file. The storage target is there because it claims files as well, although no printer
    // of that name exists.
    root.write("spool.cfg", "[[GENERAL]]\n[DATABASE]\nDIRECTORY = " + root.file("db") + "\n[PRINT]\nDIRECTORY = " +
                                root.file("spool") +
                                "\n[[COMMUNICATION]]\n"
                                "[LP1]\nTYPE = PRINTER\nHOSTNAME = h\n"
                                "[LP1_2]\nTYPE = PRINTER\nHOSTNAME = h\n"
                                "[LP1_2_3]\nTYPE = STORAGE\nHOSTNAME = h\n"
                                "[LP10]\nTYPE = PRINTER\nHOSTNAME = h\n");
    const std::vector<std::string> files = {"j_LP1_a.job",      "j_LP1_9_b.job", "j_LP1_2_c.job",
                                            "j_LP1_2_3_d.job",  "j_LP10_e.job",  "j_LP1_2_.job",
                                            "j_LP1_2_4_f.job"};
    struct Case { const char* printer; std::vector<std::string> taken; int terminate; };
    // "j_LP1_9_b.job" goes to LP1, as there is no target LP1_9. "j_LP1_2_4_f.job" fits LP1 and
    // LP1_2 but not LP1_2_3, so LP1_2 takes it. LP10 does not meet LP1, whose prefix "j_LP1_" has
    // an underscore where the other has a 0.
    const Case cases[] = {
        {"LP1", {"j_LP1_a.job", "j_LP1_9_b.job"}, 0},
        {"LP1_2", {"j_LP1_2_c.job", "j_LP1_2_.job", "j_LP1_2_4_f.job"}, 1},
        {"LP1_2_3", {"j_LP1_2_3_d.job"}, 0},
        {"LP10", {"j_LP10_e.job"}, 0},
    };
    for (const Case& c : cases) {
        log.str("");
        for (const std::string& name : files) {
            // Only one of the others' files asks to terminate.
            job(name, jobFor("10") + "label " + name + "\n" + (name == "j_LP1_2_c.job" ? "terminate\n" : ""));
            // What the round before left aside has to go, or an ".old" file would stand in the way
            // of this round's.
            std::remove((spool(name) + ".printing").c_str());
            std::remove((spool(name) + ".old").c_str());
        }
        PrintRecorder steps(root.file("spool.cfg").c_str());
        ASSERT_EQ(steps.selectPrinter(c.printer), DC_Normal);
        int terminate = 0;
        const std::string prefix = std::string("j_") + c.printer + "_";
        ASSERT_EQ(steps.scanSpoolDirectory(&terminate, prefix.c_str()), DC_Normal);
        steps.runQueuedJobs();
        std::vector<std::string> taken;
        // A file counts as taken if it is gone from its original name. The list follows the order
        // of the files above, so the rows have to be written in that order as well.
        for (const std::string& name : files)
            if (!exists(spool(name)))
                taken.push_back(name);
        EXPECT_EQ(joined(taken), joined(c.taken)) << c.printer;
        // A spooler that read the file of LP1_2 by mistake would stop here with the flag set,
        // which is why ownership has to be settled before a file is parsed.
        EXPECT_EQ(terminate, c.terminate) << c.printer;
        EXPECT_EQ(log.str(), "") << c.printer;
    }
}

// A job file the spooler may not read, one in a spool directory it may not
// write, and a directory under a job file's name that cannot be disposed of
// each stay where they are, are tried again on every pass, and are reported
// once, with the system's reason; once the cause is gone the job is read.
TEST_F(SpoolerJobQueue, FilesLeftInTheSpoolDirectoryAreReportedOncePerRun)
{
    const std::string ownJob = jobFor("10");
    {
        // With deleting on, the directory cannot be disposed of, as unlinking fails on it. Moving
        // it aside would succeed, and nothing would be left for the later passes.
        spoolerSettings.deletePrintJobs = true;
        ASSERT_EQ(::mkdir(spool("j_LP1_dir.job").c_str(), 0700), 0);
        // One steps object serves all three passes, like one run of the spooler. Each pass meets
        // the same entry, yet the two messages appear once.
        PrintRecorder steps(root.file("spool.cfg").c_str());
        for (int pass = 0; pass < 3; ++pass) {
            int terminate = 0;
            ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
        }
        EXPECT_EQ(logged(), "spooler: job file '{spool}/j_LP1_dir.job' is not a plain file, not read\n"
                            "spooler: unable to delete job file '{spool}/j_LP1_dir.job': Is a directory\n");
        // Removed by hand, since the passes below scan the same spool directory and would come
        // across it again.
        ASSERT_EQ(::rmdir(spool("j_LP1_dir.job").c_str()), 0);
        spoolerSettings.deletePrintJobs = false;
    }

    // The unreadable file beside a good one, and a read-only spool directory.
    job("j_LP1_1.job", ownJob);
    job("j_LP1_2.job", jobFor("20"));
    ASSERT_EQ(::chmod(spool("j_LP1_1.job").c_str(), 0), 0);
    ASSERT_EQ(::mkdir(root.file("ro").c_str(), 0755), 0);
    // Written before the directory loses its write permission further down; afterwards an ordinary
    // user could not put the file there.
    root.write("ro/j_LP1_1.job", ownJob);
    root.write("ro.cfg", "[[GENERAL]]\n[DATABASE]\nDIRECTORY = " + root.file("db") + "\n[PRINT]\nDIRECTORY = " +
                             root.file("ro") + "\n[[COMMUNICATION]]\n[LP1]\nTYPE = PRINTER\nHOSTNAME = h\n");
    ASSERT_TRUE(spooltest::handToOtherUser(root.path()));
    ASSERT_EQ(::chmod(root.file("ro").c_str(), 0555), 0);

    // The repair path is what gets the given mode before the last pass: in the first case the job
    // file itself, in the second the directory around it.
    struct Case { const char* config; const char* jobFile; const char* repair; mode_t mode; };
    const Case cases[] = {
        {"spool.cfg", "spool/j_LP1_1.job", "spool/j_LP1_1.job", 0600},
        {"ro.cfg", "ro/j_LP1_1.job", "ro", 0755},
    };
    std::string answer;
    const auto body = [&]() {
        std::string out;
        for (const Case& c : cases) {
            log.str("");
            // A new steps object for each configuration, so what was already reported for the
            // first one has no bearing on the second.
            PrintRecorder steps(root.file(c.config).c_str());
            for (int pass = 1; pass <= 4; ++pass) {
                // The cause is gone before the last pass.
                if (pass == 4 && ::chmod(root.file(c.repair).c_str(), c.mode) != 0)
                    out += "cannot repair\n";
                int terminate = 0;
                if (steps.scanSpoolDirectory(&terminate, "j_LP1_") != DC_Normal)
                    out += "scan failed\n";
                steps.runQueuedJobs();
                out += "pass " + std::to_string(pass) + ": " + joined(steps.printed) + "\n";
                // Cleared after each pass, so a line shows only what that pass printed; a job
                // printed twice would appear in two lines.
                steps.printed.clear();
            }
            out += std::string(exists(root.file(c.jobFile) + ".old") ? "printed and moved aside\n" : "");
            std::string text = log.str();
            for (size_t at = text.find(root.path()); at != std::string::npos; at = text.find(root.path()))
                text.replace(at, root.path().size(), "{root}");
            out += text;
        }
        return out;
    };
    // The superuser would read the file and rename it in spite of the permission bits, and there
    // would be nothing to report.
    SPOOLTEST_RUN_AS_NON_ROOT(answer, body);
    // In the first case the good job is printed in pass 1 beside the unreadable file, which
    // follows in pass 4 after the repair. In the second case nothing is printed before pass 4,
    // although the file could be read: a job that cannot be held under its new name is not
    // printed, as it would be printed again on each pass.
    EXPECT_EQ(answer, "pass 1: db/sp20.dcm [|||||0]\n"
                      "pass 2: \n"
                      "pass 3: \n"
                      "pass 4: db/sp10.dcm [|||||0]\n"
                      "printed and moved aside\n"
                      "spooler: unable to read job file '{root}/spool/j_LP1_1.job': Permission denied\n"
                      "pass 1: \n"
                      "pass 2: \n"
                      "pass 3: \n"
                      "pass 4: db/sp10.dcm [|||||0]\n"
                      "printed and moved aside\n"
                      "spooler: unable to rename job file '{root}/ro/j_LP1_1.job' to "
                      "'{root}/ro/j_LP1_1.job.printing': Permission denied\n");
}

TEST_F(SpoolerJobQueue, ASpoolDirectoryThatCannotBeReadEndsTheSpooler)
{
    // Nothing creates this directory, so opening it fails. The configuration itself is complete,
    // which leaves the scan as the step that reports the error.
    writeConfig(root.file("missing"));
    PrintRecorder steps(root.file("spool.cfg").c_str());
    int terminate = 0;
    EXPECT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_IllegalCall);
    EXPECT_EQ(log.str(), "error: unable to read spool directory '" + root.file("missing") + "'\n");
    log.str("");
    // Neither prefix gets as far as the directory, or its message would appear again. The null
    // prefix is refused silently, so the log holds only the line for the one with a path in it.
    EXPECT_EQ(steps.scanSpoolDirectory(&terminate, nullptr), DC_IllegalCall);
    EXPECT_EQ(steps.scanSpoolDirectory(&terminate, "../j_LP1_"), DC_IllegalCall);
    EXPECT_EQ(log.str(), "error: job name prefix '../j_LP1_' is not a plain name\n");
    // A scan that fails leaves the flag alone; the caller learns of the failure from the result.
    EXPECT_EQ(terminate, 0);
}

TEST_F(SpoolerJobQueue, PrintingThroughTheRealStepsReportsBothFailuresAndStampsTheIndex)
{
    const std::string indexPath = root.file("db/index.dat");
    // Access and modification time, both set to 1000 seconds after the epoch, a time that no later
    // write could produce by chance.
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
        // The real steps are given the test's stream here, so the messages of the print side land
        // in the same text as those of the queue and their order can be compared.
        steps.setLogStream(&log);
        int terminate = 0;
        ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
        steps.runQueuedJobs();
        // The last job's settings were applied before its printing failed.
        EXPECT_EQ(std::string(steps.context().sessionLabel().c_str()), "");
        // Three messages for each job, from the inside outwards: the system's reason, the file
        // found not valid, and the queue's line about where the job file is kept.
        EXPECT_EQ(logged(),
                  "spooler: unable to load file 'db/\\x1b[2Jsp30.dcm': No such file or directory\n"
                  "spooler: file 'db/\\x1b[2Jsp30.dcm' is not a valid Stored Print object\n"
                  "spooler: error occured during spooling of Stored Print object 'db/\\x1b[2Jsp30.dcm', job file "
                  "'{spool}/j_LP1_1.job' kept as '{spool}/j_LP1_1.job.failed'\n"
                  "spooler: unable to load file 'db/sp10.dcm': No such file or directory\n"
                  "spooler: file 'db/sp10.dcm' is not a valid Stored Print object\n"
                  "spooler: error occured during spooling of Stored Print object 'db/sp10.dcm', job file "
                  "'{spool}/j_LP1_2.job' kept as '{spool}/j_LP1_2.job.failed'\n");
        EXPECT_TRUE(spoolerSettings.storedPrintAttempted);
        job("j_LP1_3.job", jobFor("10"));
        ASSERT_EQ(steps.scanSpoolDirectory(&terminate, "j_LP1_"), DC_Normal);
        EXPECT_EQ(steps.queuedJobs().size(), 1u);
        // Drops the queued job without printing it, so the log and the index stay as the two
        // failed jobs left them.
        steps.clearQueuedJobs();
        EXPECT_TRUE(steps.queuedJobs().empty());
    }
    ASSERT_EQ(::stat(indexPath.c_str(), &info), 0);
    // The stamp has to lie within the last minute instead of at 1000. Both jobs failed, so an
    // attempt to print is enough to have the index marked. The minute allows for a slow run and
    // for coarse file times.
    EXPECT_GE(info.st_mtime, std::time(nullptr) - 60);
}
