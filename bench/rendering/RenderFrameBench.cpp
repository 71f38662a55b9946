// How fast one frame of 2048 x 2560 12-bit values is rendered into 8-bit and
// 12-bit output, through the linear mapping of the modality range and
// through a window, and how much heap the rendering holds: the output array
// and the additional LUT.  Each benchmark also times a plain copy of the
// same output size (a fresh output array filled from an array of finished
// values) in the same run and reports the rendering's time as a multiple of
// it (vs_copy).
//
// Every benchmark first renders once untimed with the heap counted, and
// checks that rendering against the mapping's arithmetic.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/support/BenchFailure.h"
#include "bench/support/BenchHeap.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiModalityInputTemplate.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiRenderBase.h"
#include "imaging/DiStoredPixelTemplate.h"
#include "rendering/DiMonoRenderer.h"

namespace {

const Uint16 Columns = 2048;
const Uint16 Rows = 2560;
const Uint32 FrameSize = static_cast<Uint32>(Columns) * Rows;

// The frame as the monochrome image holds it: stored 12-bit values (a
// smooth pattern over the whole range), their modality transformation and
// the inter-representation.
struct Frame
{
    DiDocumentWrapper* document = nullptr;
    std::unique_ptr<DcmElement> pixelData;
    std::unique_ptr<DiStoredPixelBase> stored;
    std::unique_ptr<DiMonoPixelBase> pixels;
    std::vector<Uint16> values;

    Frame()
    {
        DcmFileFormat* file = new DcmFileFormat();
        document = new DiDocumentWrapper(file, true);
        values.resize(FrameSize);
        for (Uint32 i = 0; i < FrameSize; ++i)
            values[i] = static_cast<Uint16>((i % Columns + 3 * (i / Columns)) % 4096);
        DcmElement* element = nullptr;
        dcmCreateElement(element, DcmTag(DCM_PixelData, DcmValueRepresentation(EVR_OW)), 0);
        pixelData.reset(element);
        pixelData->putUint16Array(values.data(), FrameSize);
        stored.reset(new DiStoredPixelTemplate<Uint16, Uint16>(pixelData.get(), 16, 12, 11));
        DiModalityTransformation* modality = new DiModalityTransformation(document, stored.get());
        pixels.reset(createModalityInput(stored.get(), modality));
    }
    ~Frame()
    {
        pixels.reset();
        stored.reset();
        DiRefCounted::release(document);
    }
};

Frame& frame()
{
    static Frame instance;
    return instance;
}

enum class Mapping { Linear, Window };

DiRenderRequest request(int bits, Mapping mapping)
{
    DiRenderRequest r;
    r.pixels = frame().pixels.get();
    r.inputRepresentation = r.pixels->representationCode();
    r.low = 0;
    r.high = (1u << bits) - 1;
    r.columns = Columns;
    r.rows = Rows;
    r.bits = bits;
    if (mapping == Mapping::Window) {
        r.windowCenter = 1500;
        r.windowWidth = 2000;
    }
    return r;
}

// What value v must give, from the mapping's arithmetic.
std::int64_t expected(std::int64_t v, int bits, Mapping mapping)
{
    const double top = static_cast<double>((1u << bits) - 1);
    if (mapping == Mapping::Linear)
        return static_cast<std::int64_t>(std::trunc(v * ((top + 1) / 4096.0)));
    const double lower = 1499.5 - 999.5;
    const double upper = 1499.5 + 999.5;
    if (v <= lower)
        return 0;
    if (v > upper)
        return static_cast<std::int64_t>(top);
    return static_cast<std::int64_t>(std::trunc(top - (1499.5 / 1999 + 0.5) * top + (top / 1999) * v));
}

std::string check(const DiRenderBase* out, int bits, Mapping mapping)
{
    if (out == nullptr || out->outputData() == nullptr)
        return "nothing was rendered";
    for (Uint32 i = 0; i < FrameSize; i += 997) {
        const std::int64_t got = bits <= 8 ? static_cast<const Uint8*>(out->outputData())[i]
                                           : static_cast<const Uint16*>(out->outputData())[i];
        if (got != expected(frame().values[i], bits, mapping))
            return "value " + std::to_string(frame().values[i]) + " gives " + std::to_string(got) + ", not " +
                   std::to_string(expected(frame().values[i], bits, mapping));
    }
    return std::string();
}

// Seconds per plain copy of a frame of T: a fresh array filled from the
// finished values, as often as fits into a quarter of a second.
template <typename T>
double plainCopySeconds()
{
    std::vector<T> finished(FrameSize);
    for (Uint32 i = 0; i < FrameSize; ++i)
        finished[i] = static_cast<T>(frame().values[i]);
    int runs = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
        T* out = new T[FrameSize];
        std::memcpy(out, finished.data(), FrameSize * sizeof(T));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        delete[] out;
        ++runs;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < 0.25);
    return elapsed / runs;
}

void BM_RenderFrame(benchmark::State& state, int bits, Mapping mapping)
{
    registerMonoRenderer();
    if (!frame().pixels || frame().pixels->dataArray() == nullptr) {
        benchFail(state, "the frame could not be made");
        return;
    }
    const DiRenderRequest r = request(bits, mapping);
    std::int64_t heapPeak = 0;
    {
        BenchHeapScope heap;
        std::unique_ptr<DiRenderBase> out(diGetRendererFactory()(r));
        const std::string problem = check(out.get(), bits, mapping);
        if (!problem.empty()) {
            benchFail(state, problem);
            return;
        }
        heapPeak = heap.peakBytes();
    }
    const double copy = bits <= 8 ? plainCopySeconds<Uint8>() : plainCopySeconds<Uint16>();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::unique_ptr<DiRenderBase> out(diGetRendererFactory()(r));
        benchmark::DoNotOptimize(out->outputData());
    }
    const double perFrame =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * FrameSize);
    state.counters["vs_copy"] = perFrame / copy;
    state.counters["copy_ms"] = copy * 1e3;
    state.counters["heap_peak"] = benchmark::Counter(static_cast<double>(heapPeak), benchmark::Counter::kDefaults,
                                                     benchmark::Counter::OneK::kIs1024);
    state.SetLabel("2048 x 2560, 12-bit values");
}

BENCHMARK_CAPTURE(BM_RenderFrame, linear_to_8_bits, 8, Mapping::Linear)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, linear_to_12_bits, 12, Mapping::Linear)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, window_to_8_bits, 8, Mapping::Window)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderFrame, window_to_12_bits, 12, Mapping::Window)->Unit(benchmark::kMillisecond);

} // namespace
