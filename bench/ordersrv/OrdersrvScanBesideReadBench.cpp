// The C-FIND's scan beside what reading the same files costs at the least,
// measured in turns.  Each iteration
//   - reads every worklist file of the directory with plain system calls
//     (open, read to the end, close),
//   - makes the scan's own system calls alone (the listing, a line per file
//     to a log file, open, read, close), and
//   - has the real server answer a C-FIND that matches nothing, timed from
//     the request to its final (and only) response: the directory scan;
// and the three take turns in the order of each iteration, so that on a
// shared machine each meets the same load.  Reported per directory size,
// as medians over the iterations, in microseconds per file:
//   scan_us, read_us, calls_us.
// The table after the benchmarks holds the scan against the plain reads.
// A case fails when the query answers wrong or a file cannot be read.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/ordersrv/OrdersrvBenchClient.h"
#include "bench/ordersrv/OrdersrvBenchServer.h"
#include "bench/ordersrv/OrdersrvBenchWorklist.h"
#include "bench/ordersrv/OrdersrvPlainReads.h"
#include "bench/support/BenchFailure.h"
#include "bench/support/BenchScratchDir.h"
#include "bench/support/BenchSummary.h"
#include "datamodel/DcmDataset.h"

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double microsecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Keeps this process, and the server it starts, on the processor it runs on
// now, until the end of the scope: the plain reads and the scan then run on
// the same core, whatever cores a shared machine gives the two processes
// (the benchmark waits while the server scans).
struct SameProcessor
{
    SameProcessor()
    {
        pinned = ::sched_getaffinity(0, sizeof before, &before) == 0 && ::sched_getcpu() >= 0;
        if (pinned) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(::sched_getcpu(), &one);
            pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
        }
    }
    ~SameProcessor()
    {
        if (pinned)
            ::sched_setaffinity(0, sizeof before, &before);
    }
    SameProcessor(const SameProcessor&) = delete;
    SameProcessor& operator=(const SameProcessor&) = delete;
    cpu_set_t before;
    bool pinned;
};

// The file descriptor of a log file, closed at the end of the scope.
struct LogFile
{
    explicit LogFile(const std::string& name)
        : fd(name.empty() ? -1 : ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600))
    {
    }
    ~LogFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    int fd;
};

void BM_ScanBesideRead(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    std::string problem;
    const std::string title = benchWorklistDirectory(files, problem);
    const std::vector<std::string> names =
        title.empty() ? std::vector<std::string>() : benchWorklistFiles(files, problem);
    if (names.empty()) {
        benchFail(state, problem);
        return;
    }
    const LogFile callsLog(benchScratchPath("scan-calls-in-turns.log"));
    if (callsLog.fd < 0) {
        benchFail(state, "cannot open the log file of the scan's system calls");
        return;
    }
    const SameProcessor sameProcessor;
    BenchOrdersrv server;
    if (!server.start(benchWorklistBase(), benchScratchPath(title + "-in-turns.log"))) {
        benchFail(state, server.error());
        return;
    }
    BenchWorklistClient client;
    if (!client.associate(server.port(), title)) {
        benchFail(state, client.error());
        return;
    }
    std::unique_ptr<DcmDataset> query(benchWorklistQuery(false));
    if (query == nullptr) {
        benchFail(state, "cannot build the query");
        return;
    }
    const std::string dir = benchWorklistBase() + "/" + title;
    std::vector<char> buffer(64 * 1024);
    size_t total = 0;
    std::vector<double> scan, read, calls;
    int turn = 0;
    for (auto _ : state) {
        for (int step = 0; step < 3; ++step) {
            const int which = (turn + step) % 3;
            if (which == 0) {
                const BenchWorklistClient::FindResult r = client.find(*query);
                if (!r.ok || r.finalStatus != 0 || r.pending != 0) {
                    benchFail(state, r.ok ? "the query answered " + std::to_string(r.pending) +
                                                " matches and final status " + std::to_string(r.finalStatus)
                                          : r.problem);
                    return;
                }
                scan.push_back(r.firstResponseMs * 1000.0 / files);
            } else if (which == 1) {
                const auto start = std::chrono::steady_clock::now();
                if (!benchReadWholeFiles(names, buffer, total)) {
                    benchFail(state, "cannot read the files of " + dir);
                    return;
                }
                read.push_back(microsecondsSince(start) / files);
            } else {
                const auto start = std::chrono::steady_clock::now();
                int seen = 0;
                if (!benchScanCallsOnly(dir, callsLog.fd, buffer, total, seen) || seen != files) {
                    benchFail(state, "cannot list or read the files of " + dir);
                    return;
                }
                calls.push_back(microsecondsSince(start) / files);
            }
        }
        ++turn;
    }
    client.release();
    server.stop();
    benchmark::DoNotOptimize(total);
    state.counters["files"] = files;
    state.counters["scan_us"] = median(scan);
    state.counters["read_us"] = median(read);
    state.counters["calls_us"] = median(calls);
}

// An odd count of iterations, a multiple of the three orders.
BENCHMARK(BM_ScanBesideRead)
    ->ArgNames({"files"})
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double figure(int files, const char* counter)
{
    const BenchRunFigures* run = benchRun("BM_ScanBesideRead/files:" + std::to_string(files) + "/");
    if (run == nullptr)
        return 0;
    const auto found = run->counters.find(counter);
    return found == run->counters.end() ? 0 : found->second;
}

void printOrdersrvTable(std::ostream& out)
{
    BenchTable goals("C-FIND scan without a match, against opening, reading and closing the same files "
                     "(medians of 15 turns)");
    goals.addComparison("scan per file, 10,000 files", figure(10000, "scan_us"), figure(10000, "read_us"), "us",
                        BenchTable::OursAtMostTimes, 2.0);
    // Not goals: the smaller directory, where what a query costs besides
    // its files (about 0.2 ms over a directory of one file) weighs more per
    // file, and the share of the scan that its system calls take alone.
    goals.addRatio("scan per file, 1,000 files", figure(1000, "scan_us"), figure(1000, "read_us"), "us");
    goals.addRatio("the scan's system calls alone, 10,000 files", figure(10000, "calls_us"),
                   figure(10000, "read_us"), "us");
    goals.addRatio("the scan's system calls alone, 1,000 files", figure(1000, "calls_us"), figure(1000, "read_us"),
                   "us");
    goals.print(out);
}

const BenchSummary summary(printOrdersrvTable);

} // namespace
