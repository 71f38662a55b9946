// What reading the worklist files costs at the least: each file of a
// directory opened, read to its end and closed with plain system calls,
// over the same 1,000 and 10,000 files that the C-FIND benchmark scans,
// and the scan's own system calls alone.  Each on its own, as raw figures;
// the goal compares them with the scan in turns (OrdersrvScanBesideReadBench).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/ordersrv/OrdersrvBenchWorklist.h"
#include "bench/ordersrv/OrdersrvPlainReads.h"
#include "bench/support/BenchFailure.h"
#include "bench/support/BenchScratchDir.h"

namespace {

// Both benchmarks run over the directories of 1,000 and 10,000 files.
void overWorklistDirectories(benchmark::internal::Benchmark* registered)
{
    registered->ArgNames({"files"})
        ->Arg(1000)
        ->Arg(10000)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
}

void BM_OpenReadClose(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    std::string problem;
    const std::vector<std::string> names = benchWorklistFiles(files, problem);
    if (names.empty()) {
        benchFail(state, problem);
        return;
    }
    std::vector<char> buffer(64 * 1024);
    size_t total = 0;
    for (auto _ : state) {
        if (!benchReadWholeFiles(names, buffer, total)) {
            benchFail(state, "cannot read the files of the directory of " + std::to_string(files));
            return;
        }
    }
    benchmark::DoNotOptimize(total);
    state.counters["files"] = files;
    state.counters["time_per_file"] =
        benchmark::Counter(static_cast<double>(files) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * files);
}

BENCHMARK(BM_OpenReadClose)->Apply(overWorklistDirectories);

void BM_ScanCallsOnly(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    std::string problem;
    const std::string title = benchWorklistDirectory(files, problem);
    const std::string logName = benchScratchPath("scan-calls.log");
    if (title.empty() || logName.empty()) {
        benchFail(state, problem.empty() ? "no scratch directory" : problem);
        return;
    }
    const int logFile = ::open(logName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFile < 0) {
        benchFail(state, "cannot open " + logName);
        return;
    }
    const std::string dir = benchWorklistBase() + "/" + title;
    std::vector<char> buffer(64 * 1024);
    size_t total = 0;
    for (auto _ : state) {
        int seen = 0;
        if (!benchScanCallsOnly(dir, logFile, buffer, total, seen) || seen != files) {
            ::close(logFile);
            benchFail(state, "cannot list or read the files of " + dir);
            return;
        }
    }
    ::close(logFile);
    benchmark::DoNotOptimize(total);
    state.counters["files"] = files;
    state.SetItemsProcessed(state.iterations() * files);
}

BENCHMARK(BM_ScanCallsOnly)->Apply(overWorklistDirectories);

} // namespace
