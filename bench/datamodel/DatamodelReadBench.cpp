// How fast the data model reads, and how much memory it holds doing so:
// from a memory buffer (whole, and in the 16 KB fragments a network peer
// delivers) and from a file, for many small elements and for one 50 MB
// pixel value, and a thousand small worklist files one after the other.
// Reading a file must leave a long value in the file until it is used; the
// benchmarks fail when it does not.
//
// Every benchmark first reads once untimed with the heap counted: that read
// is checked against what the fixture holds, and its heap peak is reported
// as heap_peak (and, for many small elements, heap_per_element: the peak
// over the elements at every depth).  The timed reads of one large data
// set exclude freeing it; those of the small files free each one before
// the next is read, as a server does.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/datamodel/DatamodelFixtures.h"
#include "bench/datamodel/DatamodelGdcmAnchor.h"
#include "bench/datamodel/DatamodelReading.h"
#include "bench/support/BenchFailure.h"
#include "bench/support/BenchHeap.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"

namespace {

enum class Fixture { Worklist, Pixel };

enum class FileRead {
    // Long values stay in the file and are never used.
    OnDemand,
    // Long values stay in the file; the pixel value is then used.
    OnDemandThenUsed,
    // Every value is read at once, however long.
    AllAtOnce
};

const Uint32 NetworkFragment = 16 * 1024;
const Uint32 UnlimitedReadLength = 0xFFFFFFFFu;

DatamodelFixture* fixtureFor(benchmark::State& state, Fixture which)
{
    DatamodelFixture& fixture = (which == Fixture::Worklist) ? worklistFixture() : pixelFixture();
    if (!fixture.error.empty()) {
        benchFail(state, fixture.error);
        return nullptr;
    }
    return &fixture;
}

void reportHeap(benchmark::State& state, std::int64_t bytes)
{
    state.counters["heap_peak"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kDefaults,
                                                     benchmark::Counter::OneK::kIs1024);
}

// The heap of a read divided by the elements it made (at every depth).
void reportHeapPerElement(benchmark::State& state, std::int64_t bytes, Uint32 elements)
{
    if (elements != 0)
        state.counters["heap_per_element"] = static_cast<double>(bytes) / elements;
}

// What was read, for the line of results: its size and, for the worklist,
// the number of entries.
std::string describe(const DatamodelFixture& fixture, std::size_t bytes)
{
    char text[96];
    if (fixture.itemCount != 0)
        std::snprintf(text, sizeof text, "%.1f MiB, %u entries", bytes / 1048576.0,
                      static_cast<unsigned>(fixture.itemCount));
    else
        std::snprintf(text, sizeof text, "%.1f MiB", bytes / 1048576.0);
    return text;
}

std::string conditionProblem(const char* what, DcmCondition condition)
{
    return std::string(what) + ": " + dcmConditionText(condition);
}

// Uses the pixel value: loads it when it is still in the file and checks a
// few words of it.
std::string usePixels(DcmDataset& dataset, const DatamodelFixture& fixture)
{
    DcmElement* pixels = pixelElement(dataset);
    Uint16* words = nullptr;
    if (pixels == nullptr)
        return "the pixel data are missing";
    const DcmCondition loaded = pixels->getUint16Array(words);
    if (loaded != DC_Normal || words == nullptr)
        return conditionProblem("the pixel value cannot be had", loaded);
    const Uint32 count = fixture.pixelLength / 2;
    for (Uint32 i : {0u, 1u, count / 2, count - 1})
        if (words[i] != pixelFixtureWord(i))
            return "pixel word " + std::to_string(i) + " is not the one written";
    benchmark::DoNotOptimize(words[count - 1]);
    return std::string();
}

void BM_ReadFromMemory(benchmark::State& state, Fixture which, Uint32 fragment)
{
    DatamodelFixture* fixture = fixtureFor(state, which);
    if (fixture == nullptr)
        return;

    std::int64_t heapPeak = 0;
    {
        BenchHeapScope heap;
        std::unique_ptr<DcmDataset> dataset(new DcmDataset);
        const DcmCondition read = readFromMemory(*dataset, fixture->dataset, fixture->syntax, fragment);
        const std::string problem =
            (read != DC_Normal) ? conditionProblem("read from memory", read) : checkRead(*dataset, *fixture);
        if (!problem.empty()) {
            benchFail(state, problem);
            return;
        }
        heapPeak = heap.peakBytes();
    }

    for (auto _ : state) {
        std::unique_ptr<DcmDataset> dataset(new DcmDataset);
        const DcmCondition read = readFromMemory(*dataset, fixture->dataset, fixture->syntax, fragment);
        if (read != DC_Normal) {
            benchFail(state, conditionProblem("read from memory", read));
            break;
        }
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
                            * static_cast<std::int64_t>(fixture->dataset.size()));
    state.SetLabel(describe(*fixture, fixture->dataset.size()));
    reportHeap(state, heapPeak);
    if (fixture->itemCount != 0)
        reportHeapPerElement(state, heapPeak, fixture->nestedElementCount);
}

// Reads the fixture's file as the mode says; the problem in words, or empty.
std::string readFileOnce(DcmFileFormat& file, const DatamodelFixture& fixture, FileRead mode)
{
    const Uint32 maxReadLength = (mode == FileRead::AllAtOnce) ? UnlimitedReadLength : DefaultMaxReadLength;
    const DcmCondition read = readFile(file, fixture.fileName, maxReadLength);
    if (read != DC_Normal)
        return conditionProblem("read from file", read);
    if (mode == FileRead::OnDemandThenUsed)
        return usePixels(*file.getDataset(), fixture);
    return std::string();
}

// What must hold of the pixel value after a read in the mode.
std::string checkPixelPlace(DcmDataset& dataset, FileRead mode)
{
    DcmElement* pixels = pixelElement(dataset);
    if (pixels == nullptr)
        return "the pixel data are missing";
    if (mode == FileRead::OnDemand && (pixels->hasValue() || !pixels->valueInFile()))
        return "the pixel value was read into memory although it was never used";
    if (mode != FileRead::OnDemand && !pixels->hasValue())
        return "the pixel value is not in memory although it was used";
    return std::string();
}

void BM_ReadFromFile(benchmark::State& state, Fixture which, FileRead mode)
{
    DatamodelFixture* fixture = fixtureFor(state, which);
    if (fixture == nullptr)
        return;

    std::int64_t heapPeak = 0;
    {
        BenchHeapScope heap;
        std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
        std::string problem = readFileOnce(*file, *fixture, mode);
        if (problem.empty())
            problem = checkRead(*file->getDataset(), *fixture);
        if (problem.empty() && fixture->pixelLength != 0)
            problem = checkPixelPlace(*file->getDataset(), mode);
        if (!problem.empty()) {
            benchFail(state, problem);
            return;
        }
        heapPeak = heap.peakBytes();
    }

    for (auto _ : state) {
        std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
        const std::string problem = readFileOnce(*file, *fixture, mode);
        if (!problem.empty()) {
            benchFail(state, problem);
            break;
        }
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    // A value left in its file is never read, so a rate over the file's
    // bytes would say nothing; the time per read and the heap do.
    const bool valuesLeftUnread = (mode == FileRead::OnDemand && fixture->pixelLength != 0);
    if (valuesLeftUnread) {
        state.SetLabel(describe(*fixture, fixture->fileSize) + ", pixel value left in the file");
    } else {
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
                                * static_cast<std::int64_t>(fixture->fileSize));
        state.SetLabel(describe(*fixture, fixture->fileSize));
    }
    reportHeap(state, heapPeak);
    if (fixture->itemCount != 0)
        reportHeapPerElement(state, heapPeak, fixture->nestedElementCount);
}

// Many small files one after the other, each read whole into a new file
// object and let go, the way a worklist server reads its directory.
void BM_ReadSmallFiles(benchmark::State& state)
{
    DatamodelFilesFixture& files = smallWorklistFilesFixture();
    if (!files.error.empty()) {
        benchFail(state, files.error);
        return;
    }
    std::int64_t heapPeak = 0;
    {
        BenchHeapScope heap;
        std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
        const DcmCondition read = readFile(*file, files.fileNames.front(), DefaultMaxReadLength);
        if (read != DC_Normal) {
            benchFail(state, conditionProblem("read from file", read));
            return;
        }
        if (file->getDataset()->getElementCount() != files.elementCount) {
            benchFail(state, "a small file read does not hold the elements written");
            return;
        }
        heapPeak = heap.peakBytes();
    }
    for (auto _ : state) {
        for (const std::string& name : files.fileNames) {
            std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
            const DcmCondition read = readFile(*file, name, DefaultMaxReadLength);
            if (read != DC_Normal) {
                benchFail(state, conditionProblem(("read " + name).c_str(), read));
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * files.fileNames.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.totalBytes));
    char label[64];
    std::snprintf(label, sizeof label, "%zu files of %.0f bytes", files.fileNames.size(),
                  static_cast<double>(files.totalBytes) / files.fileNames.size());
    state.SetLabel(label);
    reportHeap(state, heapPeak);
}

// A few seconds at most each, on the wall clock, since file reads wait for
// the system as well.
void shortRun(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}

void shortRunInMicroseconds(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
}

} // namespace

// The one large value first: what the many small elements leave of the
// heap would otherwise decide whether its buffer is memory already in
// use or freshly mapped.
BENCHMARK_CAPTURE(BM_ReadFromMemory, pixel_whole_buffer, Fixture::Pixel, 0u)
    ->Apply(shortRun);
BENCHMARK_CAPTURE(BM_ReadFromMemory, pixel_16k_fragments, Fixture::Pixel, NetworkFragment)
    ->Apply(shortRun);
BENCHMARK_CAPTURE(BM_ReadFromFile, pixel_value_left_in_file, Fixture::Pixel, FileRead::OnDemand)
    ->Apply(shortRunInMicroseconds);
BENCHMARK_CAPTURE(BM_ReadFromFile, pixel_value_loaded_on_use, Fixture::Pixel, FileRead::OnDemandThenUsed)
    ->Apply(shortRun);
BENCHMARK_CAPTURE(BM_ReadFromFile, pixel_value_read_at_once, Fixture::Pixel, FileRead::AllAtOnce)
    ->Apply(shortRun);
BENCHMARK_CAPTURE(BM_ReadFromMemory, worklist_whole_buffer, Fixture::Worklist, 0u)
    ->Apply(shortRun);
BENCHMARK_CAPTURE(BM_ReadFromMemory, worklist_16k_fragments, Fixture::Worklist, NetworkFragment)
    ->Apply(shortRun);
BENCHMARK_CAPTURE(BM_ReadFromFile, worklist, Fixture::Worklist, FileRead::OnDemand)
    ->Apply(shortRun);
BENCHMARK(BM_ReadSmallFiles)->Apply(shortRun);

// GDCM's reader on the same files, after all of the above.
namespace {
const bool gdcmRegistered = registerGdcmBenchmarks();
}
