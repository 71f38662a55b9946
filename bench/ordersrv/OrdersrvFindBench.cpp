// How long one worklist C-FIND takes the real server over loopback, from
// the request to its final response, over a directory of 1,000 and of
// 10,000 worklist files, with every file matching and with none; and how
// much memory the server process holds at its peak.
//
// Each case starts a server of its own, so that its peak (VmHWM) is that
// case's.  The server keeps the matching files until their responses have
// gone out and reads the others one at a time, so its growth must follow
// the matches, not the files read: with no match, 10,000 files must cost
// about what 1,000 do.  Reported per case:
//   files, matches         what one query read and answered
//   first_response_ms      request to first response (the directory scan)
//   server_start_kib       the server's peak before the first query
//   server_peak_kib        its peak after the queries
//   server_growth_kib      the difference
//   growth_per_match_b     the growth divided by the matches
//   growth_per_file_b      the growth divided by the files read
// A case fails when a query answers wrong (statuses, counts), or when the
// no-match growth over 10,000 files exceeds that over 1,000 by more than
// 1 MiB and a tenth.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bench/ordersrv/OrdersrvBenchClient.h"
#include "bench/ordersrv/OrdersrvBenchServer.h"
#include "bench/ordersrv/OrdersrvBenchWorklist.h"
#include "bench/support/BenchFailure.h"
#include "bench/support/BenchScratchDir.h"
#include "datamodel/DcmDataset.h"

namespace {

// Growth of the server (KiB) by files read, for the cases without a match.
std::map<int, double> noMatchGrowth;

void BM_WorklistFind(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const bool allMatch = state.range(1) != 0;
    std::string problem;
    const std::string title = benchWorklistDirectory(files, problem);
    if (title.empty()) {
        benchFail(state, problem);
        return;
    }
    BenchOrdersrv server;
    if (!server.start(benchWorklistBase(), benchScratchPath(title + (allMatch ? "-all" : "-none") + ".log"))) {
        benchFail(state, server.error());
        return;
    }
    const long startPeak = server.peakResidentKiB();
    BenchWorklistClient client;
    if (!client.associate(server.port(), title)) {
        benchFail(state, client.error());
        return;
    }
    std::unique_ptr<DcmDataset> query(benchWorklistQuery(allMatch));
    if (query == nullptr) {
        benchFail(state, "cannot build the query");
        return;
    }
    const int expected = allMatch ? files : 0;
    double firstResponseMs = 0;
    for (auto _ : state) {
        const BenchWorklistClient::FindResult r = client.find(*query);
        if (!r.ok) {
            benchFail(state, r.problem);
            return;
        }
        if (r.finalStatus != 0 || r.pending != expected) {
            benchFail(state, "the query answered " + std::to_string(r.pending) + " matches and final status " +
                                 std::to_string(r.finalStatus) + ", not " + std::to_string(expected) + " and 0");
            return;
        }
        firstResponseMs += r.firstResponseMs;
    }
    client.release();
    if (!server.running()) {
        benchFail(state, "the server ended during the queries");
        return;
    }
    const long peak = server.peakResidentKiB();
    server.stop();

    const double growth = static_cast<double>(peak - startPeak);
    state.counters["files"] = files;
    state.counters["matches"] = expected;
    state.counters["first_response_ms"] = firstResponseMs / static_cast<double>(state.iterations());
    state.counters["server_start_kib"] = static_cast<double>(startPeak);
    state.counters["server_peak_kib"] = static_cast<double>(peak);
    state.counters["server_growth_kib"] = growth;
    state.counters["growth_per_file_b"] = growth * 1024.0 / files;
    if (expected > 0)
        state.counters["growth_per_match_b"] = growth * 1024.0 / expected;
    state.SetItemsProcessed(state.iterations() * files);

    if (!allMatch) {
        noMatchGrowth[files] = growth;
        // Reading more files must not cost more memory: every file that does
        // not match is let go before the next one is read.
        const auto small = noMatchGrowth.find(1000);
        const auto large = noMatchGrowth.find(10000);
        if (small != noMatchGrowth.end() && large != noMatchGrowth.end() &&
            large->second > small->second + 1024.0 + 0.1 * small->second) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "without a match the server grew %.0f KiB over 10,000 files but %.0f KiB over 1,000",
                          large->second, small->second);
            benchFail(state, text);
        }
    }
}

// Few iterations: one query over 10,000 files reads them all.
BENCHMARK(BM_WorklistFind)
    ->ArgNames({"files", "all_match"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
