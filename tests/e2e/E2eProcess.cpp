#include "tests/e2e/E2eProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

bool privateNetwork = false;

// Brings the loopback interface of a new network namespace up.
bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    struct ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

class PrivateNetwork : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Peers that close early must not end the test with SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0 && loopbackUp()) {
            privateNetwork = true;
            return;
        }
        std::fprintf(stderr,
                     "note: no network namespace of its own (needs root); the servers of these tests listen on "
                     "the machine's addresses and the tests connect to 127.0.0.1 only\n");
    }
};

::testing::Environment* const privateNetworkEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

int decodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// argv as the exec call wants it; the strings must outlive the call.
std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

// Waits for the child up to ms; true with *status once it has ended.
bool waitFor(pid_t pid, int ms, int* status)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0)
            return false;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

std::string ordersrvBinary()
{
    // Another build's server may be tested in place of this build's own.
    const char* other = std::getenv("ORDERSRV_E2E_BINARY");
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

bool inPrivateNetwork()
{
    return privateNetwork;
}

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in at;
    std::memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = 0;
    socklen_t length = sizeof at;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
        port = ntohs(at.sin_port);
    ::close(fd);
    return port;
}

bool portListening(int port)
{
    // Lines of "sl local_address rem_address st ...": the local address as
    // hexadecimal address:port, the state 0A for a listening socket.
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
                return true;
        }
    }
    return false;
}

CommandResult runCommand(const std::vector<std::string>& argvIn, int timeoutMs)
{
    CommandResult result;
    int out[2];
    if (argvIn.empty() || ::pipe(out) != 0)
        return result;
    std::vector<std::string> args = argvIn;
    std::vector<char*> argv = argvOf(args);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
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
        _exit(127);
    }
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
    if (result.timedOut) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.exitCode = decodeStatus(status);
        return result;
    }
    if (!waitFor(pid, 10000, &status)) {
        // It closed its output but goes on: end it as a time-out.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.timedOut = true;
    }
    result.exitCode = decodeStatus(status);
    return result;
}

OrdersrvProcess::~OrdersrvProcess()
{
    stop();
}

bool OrdersrvProcess::start(const std::string& basePath, const std::vector<std::string>& options)
{
    problem.clear();
    const std::string binary = ordersrvBinary();
    if (::access(binary.c_str(), X_OK) != 0) {
        problem = "the server binary " + binary + " is missing (build the ordersrv target)";
        return false;
    }
    listenPort = freeLoopbackPort();
    if (listenPort == 0) {
        problem = "no free loopback port";
        return false;
    }
    logPath = basePath + ".log";
    std::vector<std::string> args = {binary, "+V"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-c");
    args.push_back(basePath);
    args.push_back(std::to_string(listenPort));
    std::vector<char*> argv = argvOf(args);

    pid = ::fork();
    if (pid < 0) {
        problem = "cannot fork";
        return false;
    }
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (devNull >= 0)
            ::dup2(devNull, 0);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (!running()) {
            problem = "the server ended at start with " + std::to_string(endedWith) + ":\n" + logTail();
            return false;
        }
        if (portListening(listenPort))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    problem = "the server does not listen on port " + std::to_string(listenPort) + " after 20 s:\n" + logTail();
    stop();
    return false;
}

bool OrdersrvProcess::running()
{
    if (pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        endedWith = decodeStatus(status);
        pid = -1;
        return false;
    }
    return true;
}

int OrdersrvProcess::stop()
{
    if (pid <= 0)
        return endedWith;
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!waitFor(pid, 5000, &status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    endedWith = decodeStatus(status);
    pid = -1;
    return endedWith;
}

std::string OrdersrvProcess::log() const
{
    std::ifstream in(logPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string OrdersrvProcess::logTail(size_t lines) const
{
    const std::string all = log();
    size_t at = all.size();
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
