// The main of every benchmark program: runs the benchmarks selected on the
// command line, prints the program's tables of goals after them, and ends
// with status 1 when one of them failed.  The scratch directory goes away
// at exit.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iostream>

#include "bench/support/BenchFailure.h"
#include "bench/support/BenchSummary.h"

namespace {

// The console report as usual, each run also remembered for the tables.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    RecordingReporter() : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            BenchRunFigures figures;
            figures.iterations = static_cast<double>(run.iterations);
            figures.realNanoseconds = run.GetAdjustedRealTime()
                * (1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
            for (const auto& counter : run.counters)
                figures.counters[counter.first] = counter.second.value;
            benchRecordRun(run.benchmark_name(), figures);
        }
        benchmark::ConsoleReporter::ReportRuns(reports);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    benchPrintSummaries(std::cout);
    return benchFailureCount() == 0 ? 0 : 1;
}
