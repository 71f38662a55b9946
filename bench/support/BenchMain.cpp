// The main of every benchmark program: runs the benchmarks selected on the
// command line and ends with status 1 when one of them failed.  The scratch
// directory goes away at exit.

#include <benchmark/benchmark.h>

#include "bench/support/BenchFailure.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return benchFailureCount() == 0 ? 0 : 1;
}
