#ifndef BENCH_SUPPORT_BENCHFAILURE_H
#define BENCH_SUPPORT_BENCHFAILURE_H

#include <string>

#include <benchmark/benchmark.h>

// Ends a benchmark with an error and remembers it, so that the program
// ends with a failure status once every benchmark has run: a benchmark that
// finds the code under test doing the wrong thing must not pass silently.
void benchFail(benchmark::State& state, const std::string& message);

int benchFailureCount();

#endif
