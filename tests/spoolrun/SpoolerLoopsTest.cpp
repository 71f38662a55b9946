/*
 * Runs the two main loops, runSpoolerMode and runPrinterMode, against RecordingSteps, which notes
 * the calls it gets and can be told to fail or to end the run at a chosen point. The loops take
 * their options from the global spoolerSettings, which the fixture fills first. Each test then
 * compares the exit code, the joined list of calls and the log text, so the order of the steps
 * counts as much as their number.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "apps/spoolrun/SpoolerLoops.h"
#include "tests/spoolrun/SpoolerTestSupport.h"

namespace {

using spooltest::joined;
using spooltest::RecordingSteps;
using spooltest::SpoolerCommandLine;

class SpoolerLoops : public spooltest::SpoolerTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, so that the values set here have the last word.
        SpoolerTest::SetUp();
        spoolerSettings.logStream = &log;
        spoolerSettings.jobPrefix = "job";
        spoolerSettings.printerID = "LP1";
        spoolerSettings.sleepSeconds = 0;
        spoolerSettings.spoolerMode = true;
    }
    std::ostringstream log;
};

TEST_F(SpoolerLoops, SpoolerModeRunsEveryPassUntilAJobAsksToTerminate)
{
    RecordingSteps steps;
    steps.terminateAtScan = 3;
    spoolerSettings.verbose = true;
    // The 2 stands for file names given on the command line; they only cause the warning, and the
    // loop goes on as usual.
    EXPECT_EQ(runSpoolerMode(steps, 2), 0);
    // The pass that asks to terminate is still finished: the third scan has its run before clear.
    // The scan prefix is job prefix and printer ID, each followed by '_'.
    EXPECT_EQ(joined(steps.calls), "scan job_LP1_, run, scan job_LP1_, run, scan job_LP1_, run, clear");
    EXPECT_EQ(log.str(),
              "warning: filenames specified on command line, will be ignored in spooler mode\n"
              "spooler is terminating, goodbye!\n");
}

TEST_F(SpoolerLoops, SpoolerModeEndsWhenTheSpoolDirectoryCannotBeRead)
{
    RecordingSteps steps;
    steps.terminateAtScan = 5;
    steps.failAtScan = 2;
    EXPECT_EQ(runSpoolerMode(steps, 0), spoolerConfigurationError);
    // A failed scan gets no run, but clear is still called: scan 2 fails, so one run is recorded
    // and the request to end at scan 5 is not reached.
    EXPECT_EQ(joined(steps.calls), "scan job_LP1_, run, scan job_LP1_, clear");
    EXPECT_EQ(log.str(), "spooler: non recoverable error occured, terminating.\n");
}

TEST_F(SpoolerLoops, PrinterModePrintsEveryFileWithTheFilmSessionOptions)
{
    spoolerSettings.spoolerMode = false;
    spoolerSettings.verbose = true;
    spoolerSettings.mediumType = "BLUE FILM";
    spoolerSettings.filmDestination = "MAGAZINE";
    spoolerSettings.sessionLabel = "label";
    spoolerSettings.printPriority = "HIGH";
    spoolerSettings.ownerID = "me";
    spoolerSettings.numberOfCopies = 3;
    SpoolerCommandLine line({"a.dcm", "", "b.dcm", "c.dcm"});
    ASSERT_EQ(line.parsed, FndCommandLine::ParseResult::Ok);
    RecordingSteps steps;
    steps.failingFile = "b.dcm";
    EXPECT_EQ(runPrinterMode(steps, line.cmd), spoolerPrintingFailed);
    // The options are set once, after reset and before the first print. The empty name is reported
    // without a print call, and the failure of b.dcm does not stop c.dcm.
    EXPECT_EQ(joined(steps.calls), "reset, medium=BLUE FILM, destination=MAGAZINE, label=label, priority=HIGH, "
                                   "owner=me, copies=3, print a.dcm, print b.dcm, print c.dcm");
    EXPECT_EQ(log.str(),
              "spooling file 'a.dcm'\n"
              "error: empty file name\n"
              "spooling file 'b.dcm'\n"
              "error: spooling of file 'b.dcm' failed.\n"
              "spooling file 'c.dcm'\n");
}

TEST_F(SpoolerLoops, PrinterModeEndsWithItsOwnCodeWhenAFileWasNotPrinted)
{
    spoolerSettings.spoolerMode = false;
    struct Case { std::vector<std::string> files; const char* failing; int code; const char* calls; };
    // One file that was not printed decides the exit code, whatever its position: a later success
    // does not hide the failure of a.dcm. An empty name counts as such a failure too.
    const Case cases[] = {
        {{"a.dcm", "b.dcm"}, "", 0, "reset, print a.dcm, print b.dcm"},
        {{"a.dcm", "b.dcm"}, "a.dcm", spoolerPrintingFailed, "reset, print a.dcm, print b.dcm"},
        {{"a.dcm", "b.dcm"}, "b.dcm", spoolerPrintingFailed, "reset, print a.dcm, print b.dcm"},
        {{"", "a.dcm"}, "", spoolerPrintingFailed, "reset, print a.dcm"},
    };
    for (const Case& c : cases) {
        SpoolerCommandLine line(c.files);
        RecordingSteps steps;
        steps.failingFile = c.failing;
        EXPECT_EQ(runPrinterMode(steps, line.cmd), c.code) << joined(c.files) << " failing " << c.failing;
        EXPECT_EQ(joined(steps.calls), c.calls) << "every file is tried";
    }
}

TEST_F(SpoolerLoops, PrinterModeLeavesUnsetOptionsToThePrinter)
{
    spoolerSettings.spoolerMode = false;
    spoolerSettings.sessionLabel = "only the label";
    SpoolerCommandLine line({"a.dcm"});
    RecordingSteps steps;
    EXPECT_EQ(runPrinterMode(steps, line.cmd), 0);
    // Unset options, the number of copies among them, cause no call at all.
    EXPECT_EQ(joined(steps.calls), "reset, label=only the label, print a.dcm");
    EXPECT_EQ(log.str(), "");
}

TEST_F(SpoolerLoops, PrinterModeWithoutFilesHasNothingToDo)
{
    spoolerSettings.spoolerMode = false;
    SpoolerCommandLine line({"-v"});
    RecordingSteps steps;
    EXPECT_EQ(runPrinterMode(steps, line.cmd), 0);
    // Without files not even reset is called, and the exit code is still 0.
    EXPECT_TRUE(steps.calls.empty()) << joined(steps.calls);
    EXPECT_EQ(log.str(), "spooler: no stored print files specified - nothing to do.\n");
}

} // namespace
