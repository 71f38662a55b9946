/*
 * Keeps a count of failed benchmarks, which main turns into the exit status.
 */
#include "bench/support/BenchFailure.h"

namespace {

int failures = 0;

} // namespace

void benchFail(benchmark::State& state, const std::string& message)
{
    ++failures;
    state.SkipWithError(message.c_str());
}

int benchFailureCount()
{
    return failures;
}
