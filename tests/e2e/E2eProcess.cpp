/*
 * Runs external programs for the tests in two ways. runCommand forks a program, collects its
 * output through a pipe and returns once it has ended or been killed, while OrdersrvProcess keeps
 * a server in the background through serverproc::ServerProcess and reads its output from a log
 * file. start() must succeed before port() is of use to a client, and on failure it leaves the
 * reason, often with the log's end, in error(). A global test environment tries to isolate the
 * network before the first test runs.
 */
#include "tests/e2e/E2eProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Registered during static initialization, so googletest calls SetUp before any test. Failing to
// get a namespace only prints a note; the tests still run.
class PrivateNetwork : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (serverproc::enterPrivateNetwork())
            return;
        std::fprintf(stderr,
                     "note: no network namespace of its own (needs root); the servers of these tests listen on "
                     "the machine's addresses and the tests connect to 127.0.0.1 only\n");
    }
};

::testing::Environment* const privateNetworkEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

} // namespace

std::string ordersrvBinary()
{
    // Another build's server may be tested in place of this build's own.
    const char* other = std::getenv("ORDERSRV_E2E_BINARY");
    // A variable that is set but empty counts as unset.
    if (other != nullptr && *other != '\0')
        return other;
    return std::string(PROJECT_BINARY_DIR) + "/bin/ordersrv";
}

std::string peersDirectory()
{
    return std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/peers";
}

std::string findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string all = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = all.find(':', start);
        std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry stands for the current directory, so "/usr/bin::/bin" also tries
        // "./node" between the two.
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            return "";
        start = end + 1;
    }
}

// The time-out covers the whole output phase, not each read. Up to 10 s more may pass while a
// program that has closed its output is given time to exit.
CommandResult runCommand(const std::vector<std::string>& argvIn, int timeoutMs)
{
    CommandResult result;
    int out[2];
    if (argvIn.empty() || ::pipe(out) != 0)
        return result;
    // The argument vectors are built before the fork so that the child need not allocate memory
    // between fork and exec.
    std::vector<std::string> args = argvIn;
    std::vector<char*> argv = serverproc::argvOf(args);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    // The child leads a process group of its own, so that kill(-pid) below also reaches the
    // processes it starts.
    if (pid == 0) {
        ::setpgid(0, 0);
        // gdcmscu aborts at its end: no core file for that.
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::execv(argv[0], argv.data());
        // Reached only when execv fails, so the caller sees started true with exit code 127. _exit
        // skips the exit handlers and stdio buffers inherited from the test program.
        _exit(127);
    }
    // This says that the fork worked, not that the program could be executed. The parent then has
    // to close its write end, or read would never report the end of the output.
    result.started = true;
    ::close(out[1]);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd p = {out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // Nothing arrived within the time left; the next round finds the deadline passed and sets
        // timedOut.
        if (ready <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // every writer has closed: the program has ended
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    // The second kill, on pid itself, covers a child that has not reached its setpgid yet, when no
    // such group exists. waitpid then collects it, and SIGKILL shows as 128 + 9 = 137.
    if (result.timedOut) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.exitCode = serverproc::exitCodeOf(status);
        return result;
    }
    if (!serverproc::waitForExit(pid, 10000, &status)) {
        // It closed its output but goes on: end it as a time-out.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.timedOut = true;
    }
    result.exitCode = serverproc::exitCodeOf(status);
    return result;
}

bool OrdersrvProcess::start(const std::string& basePath, const std::vector<std::string>& options)
{
    problem.clear();
    const std::string binary = ordersrvBinary();
    if (::access(binary.c_str(), X_OK) != 0) {
        problem = "the server binary " + binary + " is missing (build the ordersrv target)";
        return false;
    }
    listenPort = serverproc::freeLoopbackPort();
    if (listenPort == 0) {
        problem = "no free loopback port";
        return false;
    }
    // The suffix is added to the path itself: "/tmp/t/db" logs to "/tmp/t/db.log", outside the
    // base directory.
    logPath = basePath + ".log";
    std::vector<std::string> args = {binary, "+V"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-c");
    args.push_back(basePath);
    args.push_back(std::to_string(listenPort));

    switch (process.start(args, logPath, listenPort)) {
    case serverproc::ServerProcess::Start::Listening:
        return true;
    case serverproc::ServerProcess::Start::CannotFork:
        problem = "cannot fork";
        break;
    case serverproc::ServerProcess::Start::EndedAtStart:
        problem = "the server ended at start with " + std::to_string(process.exitCode()) + ":\n" + logTail();
        break;
    case serverproc::ServerProcess::Start::NotListening:
        problem =
            "the server does not listen on port " + std::to_string(listenPort) + " after 20 s:\n" + logTail();
        break;
    }
    return false;
}

bool OrdersrvProcess::running()
{
    return process.running();
}

int OrdersrvProcess::stop()
{
    return process.stop();
}

// The file is opened anew for each call, so the text is current while the server still writes. A
// log that cannot be opened reads as "".
std::string OrdersrvProcess::log() const
{
    std::ifstream in(logPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string OrdersrvProcess::logTail(size_t lines) const
{
    const std::string all = log();
    size_t at = all.size();
    // Steps back one newline per round, with one round more than lines because the first usually
    // finds the newline ending the log. For "a\nb\nc\n" and lines = 1, at goes from 6 to 5 to 3,
    // leaving "\nc\n". Without that final newline one more line is included. The at > 0 test keeps
    // at - 1 from wrapping round on an empty log.
    for (size_t n = 0; n <= lines && at > 0; ++n) {
        const size_t nl = all.rfind('\n', at - 1);
        if (nl == std::string::npos) {
            at = 0;
            break;
        }
        at = nl;
    }
    return "--- server log (end) ---\n" + all.substr(at) + "\n---";
}

} // namespace e2e
