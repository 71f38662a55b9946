// The same files read by GDCM's reader, as the figure that the data
// model's reading is compared with.  Built only where Debian's libgdcm-dev
// is installed (the build then defines BENCH_WITH_GDCM); elsewhere the
// tables show the comparison as not measured.  GDCM is linked by this
// benchmark program alone, never by the libraries or the programs.
//
// The benchmarks are registered after the data model's own (see
// registerGdcmBenchmarks), so that the heap GDCM leaves behind never
// weighs on the peak memory of those.

#include "bench/datamodel/DatamodelGdcmAnchor.h"

#if defined(BENCH_WITH_GDCM)

#include <benchmark/benchmark.h>

#include <gdcmDataSet.h>
#include <gdcmReader.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/datamodel/DatamodelFixtures.h"
#include "bench/support/BenchFailure.h"
#include "bench/support/BenchHeap.h"

namespace {

// The heap GDCM freed goes back to the system, so that the peak memory of
// the program's later benchmarks is their own.
struct GiveBackFreedHeap
{
    ~GiveBackFreedHeap() { malloc_trim(0); }
};

// Reads a file whole; the number of top-level elements, or -1 when the
// reader failed.
long gdcmRead(gdcm::Reader& reader, const std::string& name)
{
    reader.SetFileName(name.c_str());
    if (!reader.Read())
        return -1;
    return static_cast<long>(reader.GetFile().GetDataSet().Size());
}

void BM_GdcmReadFile(benchmark::State& state)
{
    const GiveBackFreedHeap giveBack;
    DatamodelFixture& fixture = worklistFixture();
    if (!fixture.error.empty()) {
        benchFail(state, fixture.error);
        return;
    }
    std::int64_t heapPeak = 0;
    {
        BenchHeapScope heap;
        std::unique_ptr<gdcm::Reader> reader(new gdcm::Reader);
        if (gdcmRead(*reader, fixture.fileName) != static_cast<long>(fixture.elementCount)) {
            benchFail(state, "GDCM's reader does not read the worklist file whole");
            return;
        }
        heapPeak = heap.peakBytes();
    }
    for (auto _ : state) {
        std::unique_ptr<gdcm::Reader> reader(new gdcm::Reader);
        if (gdcmRead(*reader, fixture.fileName) < 0) {
            benchFail(state, "GDCM's reader failed");
            break;
        }
        state.PauseTiming();
        reader.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
                            * static_cast<std::int64_t>(fixture.fileSize));
    state.counters["heap_peak"] = benchmark::Counter(static_cast<double>(heapPeak), benchmark::Counter::kDefaults,
                                                     benchmark::Counter::OneK::kIs1024);
    if (fixture.nestedElementCount != 0)
        state.counters["heap_per_element"] = static_cast<double>(heapPeak) / fixture.nestedElementCount;
}

void BM_GdcmReadSmallFiles(benchmark::State& state)
{
    const GiveBackFreedHeap giveBack;
    DatamodelFilesFixture& files = smallWorklistFilesFixture();
    if (!files.error.empty()) {
        benchFail(state, files.error);
        return;
    }
    {
        gdcm::Reader reader;
        if (gdcmRead(reader, files.fileNames.front()) != static_cast<long>(files.elementCount)) {
            benchFail(state, "GDCM's reader does not read a small worklist file whole");
            return;
        }
    }
    for (auto _ : state) {
        for (const std::string& name : files.fileNames) {
            std::unique_ptr<gdcm::Reader> reader(new gdcm::Reader);
            if (gdcmRead(*reader, name) < 0) {
                benchFail(state, "GDCM's reader failed on " + name);
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * files.fileNames.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.totalBytes));
}

void shortRun(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}

} // namespace

bool registerGdcmBenchmarks()
{
    benchmark::RegisterBenchmark("BM_GdcmReadFile", BM_GdcmReadFile)->Apply(shortRun);
    benchmark::RegisterBenchmark("BM_GdcmReadSmallFiles", BM_GdcmReadSmallFiles)->Apply(shortRun);
    return true;
}

#else

bool registerGdcmBenchmarks()
{
    return false;
}

#endif
