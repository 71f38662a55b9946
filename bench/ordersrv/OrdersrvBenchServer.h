#ifndef BENCH_ORDERSRV_ORDERSRVBENCHSERVER_H
#define BENCH_ORDERSRV_ORDERSRVBENCHSERVER_H

#include <string>

#include "tests/support/ServerProcess.h"

// The real worklist server of this build (<build>/bin/ordersrv, beside the
// benchmark programs' <build>/bench/) in the background on a free loopback
// port, and what the kernel says about its memory.
//
// When the program runs as root it first moves into a network namespace of
// its own that holds only the loopback interface, so that the server, which
// listens on every address, serves nothing but this benchmark.
class BenchOrdersrv
{
public:
    BenchOrdersrv() = default;
    BenchOrdersrv(const BenchOrdersrv&) = delete;
    BenchOrdersrv& operator=(const BenchOrdersrv&) = delete;

    // Starts `ordersrv -c <base> <port>` with its output in logFile and
    // waits until it listens; the reason of a failure is in error().
    bool start(const std::string& basePath, const std::string& logFile);
    void stop() { process.stop(); }

    int port() const { return listenPort; }
    bool running() { return process.running(); }
    const std::string& error() const { return problem; }

    // VmHWM and VmRSS of /proc/<pid>/status in KiB; -1 when unreadable.
    long peakResidentKiB() const { return statusField("VmHWM:"); }
    long residentKiB() const { return statusField("VmRSS:"); }

private:
    long statusField(const char* name) const;

    serverproc::ServerProcess process;
    int listenPort = 0;
    std::string problem;
};

// The server binary next to this program's build; "" when it is missing.
std::string benchOrdersrvBinary();

#endif
