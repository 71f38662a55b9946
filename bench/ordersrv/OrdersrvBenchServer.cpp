#include "bench/ordersrv/OrdersrvBenchServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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

void enterPrivateNetworkOnce()
{
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    ::signal(SIGPIPE, SIG_IGN);
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0 && loopbackUp())
        return;
    std::fprintf(stderr, "note: no network namespace of its own (needs root); the server listens on the "
                         "machine's addresses and the client connects to 127.0.0.1 only\n");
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
    socklen_t length = sizeof at;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
        port = ntohs(at.sin_port);
    ::close(fd);
    return port;
}

// Read from the kernel's socket table, so that no probe connection
// disturbs the server.
bool portListening(int port)
{
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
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

} // namespace

std::string benchOrdersrvBinary()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    self[n] = '\0';
    std::string dir = self;
    dir = dir.substr(0, dir.rfind('/'));  // <build>/bench
    const std::string binary = dir.substr(0, dir.rfind('/')) + "/bin/ordersrv";
    return ::access(binary.c_str(), X_OK) == 0 ? binary : "";
}

BenchOrdersrv::~BenchOrdersrv()
{
    stop();
}

bool BenchOrdersrv::start(const std::string& basePath, const std::string& logFile)
{
    enterPrivateNetworkOnce();
    const std::string binary = benchOrdersrvBinary();
    if (binary.empty()) {
        problem = "the server binary bin/ordersrv is not beside this build's bench/";
        return false;
    }
    listenPort = freeLoopbackPort();
    if (listenPort == 0) {
        problem = "no free loopback port";
        return false;
    }
    std::vector<std::string> args = {binary, "-c", basePath, std::to_string(listenPort)};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid < 0) {
        problem = "cannot fork";
        return false;
    }
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
            problem = "the server ended at start; see " + logFile;
            return false;
        }
        if (portListening(listenPort))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    problem = "the server does not listen after 20 s; see " + logFile;
    stop();
    return false;
}

bool BenchOrdersrv::running()
{
    if (pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
    }
    return true;
}

void BenchOrdersrv::stop()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    pid = -1;
}

long BenchOrdersrv::statusField(const char* name) const
{
    if (pid <= 0)
        return -1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t length = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, length, name) == 0)
            return std::atol(line.c_str() + length);
    return -1;
}
