#ifndef TESTS_SPOOLRUN_SPOOLERTESTSUPPORT_H
#define TESTS_SPOOLRUN_SPOOLERTESTSUPPORT_H

// Helpers of the spooler tests: a print side that records what the loops
// ask of it, a command line parsed as the spooler parses its own, and the
// settings and log put back after each test.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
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

// The user the cases run as that root would pass: root may read and write
// whatever it likes, so an unreadable file or a read-only directory is one
// only for another user.
const uid_t otherUser = 65534;  // nobody
const gid_t otherGroup = 65534;

// Gives the tree to otherUser when this process is root, so that a child
// running as that user can work in it.  False when that fails.
inline bool handToOtherUser(const std::string& root)
{
    if (::geteuid() != 0)
        return true;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (::lchown(it->path().c_str(), otherUser, otherGroup) != 0)
            return false;
    return !error && ::chown(root.c_str(), otherUser, otherGroup) == 0;
}

// How a body run by runAsNonRoot ended.
enum class NonRootRun { Done, NoOtherUser, Failed };

// Runs body in a child process that is not root (as root the child becomes
// otherUser first) with what body answers in answer.  NoOtherUser when the
// child could not be made or could not change its user (the caller skips
// its case then); Failed, with the reason in answer, when the body did not
// end well.  Nothing the body does reaches this process but its answer.
inline NonRootRun runAsNonRoot(const std::function<std::string()>& body, std::string& answer)
{
    answer.clear();
    int out[2];
    if (::pipe(out) != 0)
        return NonRootRun::NoOtherUser;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return NonRootRun::NoOtherUser;
    }
    const int cannotChangeUser = 3;
    if (pid == 0) {
        ::close(out[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(otherGroup) != 0 || ::setuid(otherUser) != 0))
            _exit(cannotChangeUser);
        const std::string text = body();
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(out[1], text.data() + at, text.size() - at);
            if (n <= 0)
                _exit(4);
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    ::close(out[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            answer.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return NonRootRun::Done;
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannotChangeUser)
        return NonRootRun::NoOtherUser;
    answer += "\n(the child ended with status " + std::to_string(status) + ")";
    return NonRootRun::Failed;
}

// Runs body (a std::function<std::string()>) as a user other than root with
// its answer in answer (a std::string); skips the test when there is no
// such user, fails it when the body did not end well.
#define SPOOLTEST_RUN_AS_NON_ROOT(answer, body)                                    \
    do {                                                                           \
        const spooltest::NonRootRun run_ = spooltest::runAsNonRoot(body, answer);  \
        if (run_ == spooltest::NonRootRun::NoOtherUser)                            \
            GTEST_SKIP() << "no user other than root to run as";                   \
        ASSERT_EQ(run_, spooltest::NonRootRun::Done) << answer;                    \
    } while (0)

// Whether the path names a directory entry (a dangling link too).
inline bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The bytes of the file, or "<missing>".
inline std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : ", ") + w;
    return out;
}

} // namespace spooltest

#endif
