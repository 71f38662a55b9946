/*
 * Finds the server binary from the running program's own path, starts it on a free port and reads
 * its memory figures from /proc. start() settles the network namespace first, then the binary,
 * then the port, and turns a failed step into a text in problem. The memory figures need a live
 * process and are -1 without one.
 */
#include "bench/ordersrv/OrdersrvBenchServer.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

std::string benchOrdersrvBinary()
{
    char self[PATH_MAX];
    // readlink does not terminate the text, so one byte is kept back for the null.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    self[n] = '\0';
    std::string dir = self;
    dir = dir.substr(0, dir.rfind('/'));  // <build>/bench
    // Two cuts at the last slash: /b/bench/prog gives /b/bench, then /b, and so /b/bin/ordersrv.
    const std::string binary = dir.substr(0, dir.rfind('/')) + "/bin/ordersrv";
    return ::access(binary.c_str(), X_OK) == 0 ? binary : "";
}

bool BenchOrdersrv::start(const std::string& basePath, const std::string& logFile)
{
    // Runs once per process, before a port is picked, because ports belong to a namespace and the
    // server inherits this one. Failure is only noted and the benchmark goes on.
    static const bool privateNetwork = [] {
        const bool entered = serverproc::enterPrivateNetwork();
        if (!entered)
            std::fprintf(stderr, "note: no network namespace of its own (needs root); the server listens on "
                                 "the machine's addresses and the client connects to 127.0.0.1 only\n");
        return entered;
    }();
    static_cast<void>(privateNetwork);
    problem.clear();
    const std::string binary = benchOrdersrvBinary();
    if (binary.empty()) {
        problem = "the server binary bin/ordersrv is not beside this build's bench/";
        return false;
    }
    listenPort = serverproc::freeLoopbackPort();
    if (listenPort == 0) {
        problem = "no free loopback port";
        return false;
    }
    switch (process.start({binary, "-c", basePath, std::to_string(listenPort)}, logFile, listenPort)) {
    case serverproc::ServerProcess::Start::Listening:
        return true;
    case serverproc::ServerProcess::Start::CannotFork:
        problem = "cannot fork";
        break;
    case serverproc::ServerProcess::Start::EndedAtStart:
        problem = "the server ended at start; see " + logFile;
        break;
    case serverproc::ServerProcess::Start::NotListening:
        problem = "the server does not listen after 20 s; see " + logFile;
        break;
    }
    return false;
}

// The name includes its colon. For "VmRSS:    5120 kB" atol skips the blanks and stops at the
// unit, giving 5120. An unreadable file yields no lines and so -1.
long BenchOrdersrv::statusField(const char* name) const
{
    const pid_t pid = process.processId();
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
