#ifndef TESTS_SPOOLRUN_SPOOLERTESTSUPPORT_H
#define TESTS_SPOOLRUN_SPOOLERTESTSUPPORT_H

// Helpers of the spooler tests: a print side that records what the loops
// ask of it, a command line parsed as the spooler parses its own, and the
// settings and log put back after each test.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/spoolrun/SpoolerLog.h"
#include "apps/spoolrun/SpoolerOptions.h"
#include "apps/spoolrun/SpoolerPrintSteps.h"
#include "apps/spoolrun/SpoolerSettings.h"
#include "foundation/FndCommandLine.h"
#include "print/GLYXConfigAccess.h"
#include "tests/print/GLYXConfigTestSupport.h"

namespace spooltest {

// Fresh settings before and after every test, and no log left open.
class SpoolerTest : public ::testing::Test
{
protected:
    void SetUp() override { resetSpoolerSettings(); }
    void TearDown() override
    {
        finishLog();
        resetSpoolerSettings();
    }
};

// What the loops asked, in order, as short words.
class RecordingSteps : public SpoolerPrintSteps
{
public:
    RecordingSteps() : config(nullptr) {}

    GLYXConfigAccess& configuration() override { return config; }
    DcmCondition selectPrinter(const char*) override { return DC_Normal; }
    const char* selectedPrinter() override { return "LP1"; }
    void setLogStream(std::ostream*) override {}
    void resetFilmSessionSettings() override { calls.push_back("reset"); }
    void setMediumType(const char* v) override { calls.push_back(std::string("medium=") + v); }
    void setFilmDestination(const char* v) override { calls.push_back(std::string("destination=") + v); }
    void setSessionLabel(const char* v) override { calls.push_back(std::string("label=") + v); }
    void setPrintPriority(const char* v) override { calls.push_back(std::string("priority=") + v); }
    void setOwnerID(const char* v) override { calls.push_back(std::string("owner=") + v); }
    void setNumberOfCopies(Uint32 v) override { calls.push_back("copies=" + std::to_string(v)); }

    DcmCondition printStoredPrintFile(const char* fileName) override
    {
        calls.push_back(std::string("print ") + fileName);
        spoolerSettings.storedPrintAttempted = true;
        return std::string(fileName) == failingFile ? DC_IllegalCall : DC_Normal;
    }
    const char* fileNameOfInstance(const char*, const char*, const char*) override
    {
        calls.push_back("look up");
        return nullptr;
    }
    DcmCondition releaseIndex() override
    {
        calls.push_back("release");
        return DC_Normal;
    }
    DcmCondition scanSpoolDirectory(int* terminate, const char* prefix) override
    {
        ++scans;
        calls.push_back(std::string("scan ") + prefix);
        if (scans == failAtScan)
            return DC_IllegalCall;
        if (!scanMessage.empty())
            *spoolerSettings.logStream << scanMessage << std::endl;
        if (scans == terminateAtScan)
            *terminate = 1;
        return DC_Normal;
    }
    void runQueuedJobs() override { calls.push_back("run"); }
    void clearQueuedJobs() override { calls.push_back("clear"); }

    GLYXConfigAccess config;
    std::vector<std::string> calls;
    int scans = 0;
    int terminateAtScan = 1;
    int failAtScan = 0;
    std::string failingFile;
    std::string scanMessage;  // written to the log by every good scan
};

// A command line parsed against the spooler's definitions (nothing exits).
class SpoolerCommandLine
{
public:
    explicit SpoolerCommandLine(std::vector<std::string> args) : text(std::move(args))
    {
        defineSpoolerCommandLine(cmd);
        text.insert(text.begin(), "spoolrun");
        for (std::string& a : text)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        parsed = cmd.parse(static_cast<int>(text.size()), argv.data(), 0, 1);
    }
    FndCommandLine cmd;
    FndCommandLine::ParseResult parsed;

private:
    std::vector<std::string> text;
    std::vector<char*> argv;
};

inline std::string joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : ", ") + w;
    return out;
}

} // namespace spooltest

#endif
