// How fast a frame is scaled, flipped and rotated: one 1024 x 1024 frame of
// 16-bit values through every method of the scaler, and through the
// copying and in-place flips and turns.  Each result line carries the
// destination values written per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imaging/DiFlipperTemplate.h"
#include "imaging/DiRotatorTemplate.h"
#include "imaging/DiScalerTemplate.h"

namespace {

const Uint16 Size = 1024;

// The source frame, filled on the first call and shared by the benchmarks after that. The fixed
// seed gives the same values in each run of the program, so timings stay comparable.
const std::vector<Uint16>& frame()
{
    static std::vector<Uint16> values;
    if (values.empty()) {
        values.resize(static_cast<size_t>(Size) * Size);
        std::uint32_t x = 12345;
        for (Uint16& v : values) {
            x = x * 1103515245u + 12345u;
            // The upper half of x is taken because the low bits of such a generator repeat after
            // short cycles. The first value is 3554416254 >> 16 = 54236.
            v = static_cast<Uint16>(x >> 16);
        }
    }
    return values;
}

// state.range: clipping left, area columns and rows, destination columns
// and rows, interpolate.
void scale(benchmark::State& state)
{
    // Signed, since cropWithFill starts at -256. The one offset serves both directions, and area
    // and destination are square as well.
    const Sint32 left = static_cast<Sint32>(state.range(0));
    const Uint16 area = static_cast<Uint16>(state.range(1));
    const Uint16 destination = static_cast<Uint16>(state.range(2));
    const int interpolate = static_cast<int>(state.range(3));
    DiScalerTemplate<Uint16> scaler(1, Size, Size, left, left, area, area, destination, destination, 1);
    std::vector<Uint16> dest(static_cast<size_t>(destination) * destination);
    const Uint16* const src[1] = {frame().data()};
    Uint16* const out[1] = {dest.data()};
    // Frame and destination are ready before the loop, so neither filling nor allocating them is
    // timed.
    for (auto _ : state) {
        scaler.resampleFrames(src, out, interpolate, 0);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(dest.size()));
}

// A clipping area of a whole frame at 0, 0 unless left says otherwise.
BENCHMARK(scale)->Name("scale/copy")->Args({0, Size, Size, 0});
// 256 + 512 = 768, so the area lies within the 1024 columns and rows.
BENCHMARK(scale)->Name("scale/cropInside")->Args({256, 512, 512, 0});
// The area runs from -256 to 767, so its first 256 columns and first 256 rows lie outside the
// frame.
BENCHMARK(scale)->Name("scale/cropWithFill")->Args({-256, Size, Size, 0});
BENCHMARK(scale)->Name("scale/enlargeByFactor")->Args({0, Size, 2 * Size, 0});
BENCHMARK(scale)->Name("scale/shrinkByFactor")->Args({0, Size, Size / 2, 0});
BENCHMARK(scale)->Name("scale/stepResample")->Args({0, Size, 3 * Size / 2, 0});
// Same 1536 x 1536 destination as stepResample; the interpolate argument alone differs.
BENCHMARK(scale)->Name("scale/smoothResample")->Args({0, Size, 3 * Size / 2, 1});
BENCHMARK(scale)->Name("scale/expandPixel")->Args({0, Size, 3 * Size / 2, 2});
// 2048 / 3 is cut to 682, so the frame does not shrink by a whole factor.
BENCHMARK(scale)->Name("scale/reducePixel")->Args({0, Size, 2 * Size / 3, 2});

enum Operation { MirrorColumns, MirrorRows, MirrorBoth, TurnClockwise, TurnHalf };

// state.range(0): the operation; state.range(1): 1 in place, 0 copying.
void turn(benchmark::State& state)
{
    const Operation operation = static_cast<Operation>(state.range(0));
    const bool inPlace = state.range(1) != 0;
    // A copy, because the in-place operations overwrite it and frame() is shared. They carry on
    // from the previous iteration's result: two mirrorings or half turns, or four clockwise turns,
    // bring the start back.
    std::vector<Uint16> values = frame();
    std::vector<Uint16> dest(values.size());
    const Uint16* const src[1] = {values.data()};
    Uint16* const out[1] = {dest.data()};
    Uint16* const data[1] = {values.data()};
    DiFlipperTemplate<Uint16> flipper(1, Size, Size, 1);
    // The square frame keeps columns and rows equal after a quarter turn, so source and
    // destination sizes agree.
    DiRotatorTemplate<Uint16> rotator(1, Size, Size, Size, Size, 1);
    for (auto _ : state) {
        switch (operation) {
        case MirrorColumns: inPlace ? flipper.mirrorColumns(data) : flipper.mirrorColumns(src, out); break;
        case MirrorRows: inPlace ? flipper.mirrorRows(data) : flipper.mirrorRows(src, out); break;
        case MirrorBoth: inPlace ? flipper.mirrorBoth(data) : flipper.mirrorBoth(src, out); break;
        case TurnClockwise:
            if (inPlace)
                rotator.turnClockwise(data);
            else
                rotator.turnClockwise(src, out);
            break;
        case TurnHalf: inPlace ? rotator.turnHalf(data) : rotator.turnHalf(src, out); break;
        }
        // Which buffer was written depends on inPlace, so both are kept from being optimized away.
        benchmark::DoNotOptimize(values.data());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(values.size()));
}

// Two runs for each operation, copying first and then in place. The arguments become part of the
// name, here flip/columns/0/0 and flip/columns/0/1.
BENCHMARK(turn)->Name("flip/columns")->Args({MirrorColumns, 0})->Args({MirrorColumns, 1});
BENCHMARK(turn)->Name("flip/rows")->Args({MirrorRows, 0})->Args({MirrorRows, 1});
BENCHMARK(turn)->Name("flip/both")->Args({MirrorBoth, 0})->Args({MirrorBoth, 1});
BENCHMARK(turn)->Name("rotate/clockwise")->Args({TurnClockwise, 0})->Args({TurnClockwise, 1});
BENCHMARK(turn)->Name("rotate/half")->Args({TurnHalf, 0})->Args({TurnHalf, 1});

} // namespace
