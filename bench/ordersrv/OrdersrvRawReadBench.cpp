// What reading the worklist files costs at the least: each file of a
// directory opened, read to its end and closed with plain system calls,
// over the same 1,000 and 10,000 files that the C-FIND benchmark scans.
// The table after the benchmarks holds the C-FIND scan (the time to the
// first response of a query that matches nothing) per file against this
// figure, and beside it what the scan's own system calls cost alone.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bench/ordersrv/OrdersrvBenchWorklist.h"
#include "bench/support/BenchFailure.h"
#include "bench/support/BenchScratchDir.h"
#include "bench/support/BenchSummary.h"

namespace {

// The worklist files of the directory of n files, in the order listed.
std::vector<std::string> worklistFiles(int files, std::string& problem)
{
    std::vector<std::string> names;
    const std::string title = benchWorklistDirectory(files, problem);
    if (title.empty())
        return names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(benchWorklistBase() + "/" + title, error))
        if (entry.path().extension() == ".wl")
            names.push_back(entry.path().string());
    if (error)
        problem = "cannot list " + title + ": " + error.message();
    return names;
}

// Opens, reads to the end and closes one file; false when any step fails.
bool readWhole(const std::string& name, std::vector<char>& buffer, size_t& total)
{
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        total += static_cast<size_t>(n);
    return ::close(fd) == 0 && n == 0;
}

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
    const std::vector<std::string> names = worklistFiles(files, problem);
    if (names.size() != static_cast<size_t>(files)) {
        benchFail(state, problem.empty() ? "the directory does not hold the files written" : problem);
        return;
    }
    std::vector<char> buffer(64 * 1024);
    size_t total = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            if (!readWhole(name, buffer, total)) {
                benchFail(state, "cannot read " + name);
                return;
            }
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

// The system calls of the C-FIND's scan and nothing else: the directory
// listed entry by entry, and for each worklist file its line written in
// one piece to a log file, then the file opened by its name in the
// listed directory, read at offset 0 and closed.  What the scan costs beyond this is its own work on the data.
bool scanCallsOnly(const std::string& dir, int logFile, std::vector<char>& buffer, size_t& total, int& seen)
{
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr)
        return false;
    std::string path = dir + "/";
    const size_t nameStart = path.size();
    bool fine = true;
    while (const dirent* entry = ::readdir(listing)) {
        const size_t length = std::strlen(entry->d_name);
        if (length < 3 || std::strcmp(entry->d_name + length - 3, ".wl") != 0)
            continue;
        path.resize(nameStart);
        path.append(entry->d_name).append(1, '\n');
        fine = fine && ::write(logFile, path.data(), path.size()) == static_cast<ssize_t>(path.size());
        const int fd = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            fine = false;
            continue;
        }
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
        if (n > 0)
            total += static_cast<size_t>(n);
        fine = ::close(fd) == 0 && n >= 0 && fine;
        ++seen;
    }
    ::closedir(listing);
    return fine;
}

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
        if (!scanCallsOnly(dir, logFile, buffer, total, seen) || seen != files) {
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

// Microseconds per file of a benchmark over files files: the C-FIND's scan
// (time to the first response) or the plain reads (time per iteration).
double scanPerFile(int files)
{
    const BenchRunFigures* run =
        benchRun("BM_WorklistFind/files:" + std::to_string(files) + "/all_match:0/");
    if (run == nullptr)
        return 0;
    const auto found = run->counters.find("first_response_ms");
    return found == run->counters.end() ? 0 : found->second * 1000.0 / files;
}

double perFile(const std::string& benchmark, int files)
{
    const BenchRunFigures* run = benchRun(benchmark + "/files:" + std::to_string(files) + "/");
    return run == nullptr ? 0 : run->realNanoseconds / 1000.0 / files;
}

double readPerFile(int files)
{
    return perFile("BM_OpenReadClose", files);
}

void printOrdersrvTable(std::ostream& out)
{
    BenchTable goals("C-FIND scan without a match, against opening, reading and closing the same files");
    goals.addComparison("scan per file, 10,000 files", scanPerFile(10000), readPerFile(10000), "us",
                        BenchTable::OursAtMostTimes, 2.0);
    goals.addComparison("scan per file, 1,000 files", scanPerFile(1000), readPerFile(1000), "us",
                        BenchTable::OursAtMostTimes, 2.0);
    // Not a goal: the share of the scan that its system calls take alone.
    goals.addRatio("the scan's system calls alone, 10,000 files", perFile("BM_ScanCallsOnly", 10000),
                   readPerFile(10000), "us");
    goals.addRatio("the scan's system calls alone, 1,000 files", perFile("BM_ScanCallsOnly", 1000),
                   readPerFile(1000), "us");
    goals.print(out);
}

const BenchSummary summary(printOrdersrvTable);

} // namespace
