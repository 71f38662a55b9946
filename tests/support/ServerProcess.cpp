/*
 * Runs a server as a child process, polls the kernel's socket tables until its port listens, and
 * collects its exit status when it ends. start() forks, then alternates between running() and
 * portListening() until one settles the outcome or time runs out. pid and endedWith carry the
 * state between calls: pid is positive while a child is still to be collected, endedWith keeps the
 * code of the last one collected. Ports belong to a network namespace, so enterPrivateNetwork()
 * has to come before freeLoopbackPort() and start().
 */
#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace serverproc {

namespace {

using Clock = std::chrono::steady_clock;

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
        // The flags read above are kept and the two bits added, since SIOCSIFFLAGS replaces the
        // whole set.
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

bool enterPrivateNetwork()
{
    // The static makes the move happen once. unshare moves the calling thread, so call this before
    // other threads start.
    static const bool entered = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return ::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0 && loopbackUp();
    }();
    return entered;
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
    // Port 0 lets the kernel choose; getsockname then reads the choice back. Closing the socket
    // frees the port for the server.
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
            // Port 8080 gives ":1F90". Only these last five characters are compared, so a listener
            // on any local address counts.
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
                return true;
        }
    }
    return false;
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137, one ended by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool waitForExit(pid_t pid, int ms, int* status)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid)
            return true;
        // No such child to wait for: false here too, as on a timeout, and *status then holds no
        // result.
        if (r < 0)
            return false;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

ServerProcess::~ServerProcess()
{
    stop();
}

ServerProcess::Start ServerProcess::start(std::vector<std::string> args, const std::string& logPath, int port)
{
    stop();
    endedWith = -1;
    std::vector<char*> argv = argvOf(args);
    pid = ::fork();
    if (pid < 0)
        return Start::CannotFork;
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
        // Reached only when execv failed; start() then answers EndedAtStart and exitCode() 127.
        // _exit skips the exit handlers and stream buffers inherited from the parent.
        _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (!running())
            return Start::EndedAtStart;
        if (portListening(port))
            return Start::Listening;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    return Start::NotListening;
}

bool ServerProcess::running()
{
    if (pid <= 0)
        return false;
    int status = 0;
    // A child can be collected only once, so its code is kept and pid dropped; a later stop() then
    // cannot signal a process that reuses the number.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        endedWith = exitCodeOf(status);
        pid = -1;
        return false;
    }
    return true;
}

int ServerProcess::stop()
{
    if (pid <= 0)
        return endedWith;
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!waitForExit(pid, 5000, &status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    endedWith = exitCodeOf(status);
    pid = -1;
    return endedWith;
}

} // namespace serverproc
