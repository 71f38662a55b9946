#ifndef RENDERING_DIMONORENDEROVERLAYS_H
#define RENDERING_DIMONORENDEROVERLAYS_H

// Drawing the overlay planes of the image into the rendered frame.
//
// Every level drawn lies within the requested depth: M below is the largest
// output value of that depth (4095 for 12-bit output), not of the output
// type, so a printer given 12 bits never receives a value it cannot hold.

#include "imaging/DiDisplayFunctionBase.h"
#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "imaging/DiOverlaySet.h"
#include "rendering/DiMonoRenderTemplate.h"

template <typename T1, typename T2, typename T3>
void DiMonoRenderTemplate<T1, T2, T3>::applyOverlays(DiOverlaySet* const* overlaySets,
                                                     DiDisplayFunctionBase* displayFunction, Uint16 columns,
                                                     Uint16 rows, Uint32 frame)
{
    if (outputArray == nullptr || overlaySets == nullptr)
        return;
    // The array is the frame's rows x columns; drawing never goes beyond it.
    if (static_cast<std::uint64_t>(columns) * rows > frameSize)
        return;
    for (int s = 0; s < 2; ++s) {
        DiOverlaySet* set = overlaySets[s];
        if (set == nullptr || set->planeTable == nullptr || set->planeTable->planes == nullptr)
            continue;
        // A frame-range copy's frame is a later frame of the planes.
        const std::uint64_t planeFrame = static_cast<std::uint64_t>(frame) + set->frameOffset;
        if (planeFrame > 0xFFFFFFFFull)
            continue;
        const DiOverlayPlaneTable& table = *set->planeTable;
        for (Uint32 j = 0; j < table.count && j < table.capacity; ++j)
            if (table.planes[j] != nullptr)
                drawPlane(*table.planes[j], set->leftOffset, set->topOffset, displayFunction, columns, rows,
                          static_cast<Uint32>(planeFrame));
    }
}

template <typename T1, typename T2, typename T3>
void DiMonoRenderTemplate<T1, T2, T3>::drawPlane(DiOverlayBitPlane& plane, Sint32 leftOffset, Sint32 topOffset,
                                                 DiDisplayFunctionBase* displayFunction, Uint16 columns, Uint16 rows,
                                                 Uint32 frame)
{
    if (!plane.isVisible())
        return;
    // Valid, with data, covering the frame: the cursor is then at the
    // frame's first pixel.
    if (!plane.reset(frame))
        return;
    if (plane.rightEdge(0) == 0 || plane.bottomEdge(0) == 0)
        return;
    // The output columns and rows the plane covers, in 64-bit arithmetic:
    // an offset far from the plane must not wrap round onto the output.
    const std::int64_t xStart = std::max<std::int64_t>(0, static_cast<std::int64_t>(plane.left) - leftOffset);
    const std::int64_t yStart = std::max<std::int64_t>(0, static_cast<std::int64_t>(plane.top) - topOffset);
    const std::int64_t xEnd = std::min<std::int64_t>(columns, plane.rightEdge(leftOffset));
    const std::int64_t yEnd = std::min<std::int64_t>(rows, plane.bottomEdge(topOffset));

    const T3 top = largestOutput();
    const double topReal = static_cast<double>(top);
    // A level given as a density of M, within 0 .. M.
    auto level = [top, topReal](double density) -> T3 {
        const std::int64_t value = diTruncate(density * topReal);
        return value <= 0 ? T3(0) : (value >= static_cast<std::int64_t>(top) ? top : static_cast<T3>(value));
    };
    constexpr int halfWidth = 4 * static_cast<int>(sizeof(T3));
    switch (plane.mode) {
    case DiOverlayReplace: {
        const T3 foreground = level(plane.foregroundDensity);
        drawMarks(plane, leftOffset, topOffset, columns, xStart, xEnd, yStart, yEnd, [foreground](T3& v, bool marked) {
            if (marked)
                v = foreground;
        });
        break;
    }
    case DiOverlayThresholdReplace: {
        const T3 foreground = level(plane.foregroundDensity);
        const T3 threshold = level(plane.thresholdDensity);
        drawMarks(plane, leftOffset, topOffset, columns, xStart, xEnd, yStart, yEnd,
                  [foreground, threshold](T3& v, bool marked) {
                      if (marked)
                          v = v > threshold ? T3(1) : foreground;
                  });
        break;
    }
    case DiOverlayComplement: {
        const T3 pivot = static_cast<T3>(top >> halfWidth);
        drawMarks(plane, leftOffset, topOffset, columns, xStart, xEnd, yStart, yEnd, [pivot, top](T3& v, bool marked) {
            if (marked)
                v = v > pivot ? T3(0) : top;
        });
        break;
    }
    case DiOverlayRegionOfInterest:
        drawMarks(plane, leftOffset, topOffset, columns, xStart, xEnd, yStart, yEnd, [](T3& v, bool marked) {
            if (!marked)
                v = static_cast<T3>(v >> halfWidth);
        });
        break;
    case DiOverlayConstantFill: {
        // The fill value is a 16-bit level: scaled onto 0 .. M, or the
        // display's driving level for it.
        T3 fill = static_cast<T3>((static_cast<std::uint64_t>(plane.fillValue) * top) / 65535);
        if (displayFunction != nullptr && displayFunction->isValid()) {
            const DiBoundedTable display(displayFunction->getDisplayLut(16, 0));
            if (!display.empty()) {
                const Uint16 entry = display[plane.fillValue];
                fill = entry < top ? static_cast<T3>(entry) : top;
            }
        }
        drawMarks(plane, leftOffset, topOffset, columns, xStart, xEnd, yStart, yEnd, [fill](T3& v, bool marked) {
            if (marked)
                v = fill;
        });
        break;
    }
    default:
        DiMessageLine(DiMsgWarnings) << "unhandled overlay mode (" << static_cast<Sint32>(plane.mode) << ") !";
        break;
    }
}

template <typename T1, typename T2, typename T3>
template <typename Change>
void DiMonoRenderTemplate<T1, T2, T3>::drawMarks(DiOverlayBitPlane& plane, Sint32 leftOffset, Sint32 topOffset,
                                                 Uint16 columns, std::int64_t xStart, std::int64_t xEnd,
                                                 std::int64_t yStart, std::int64_t yEnd, Change change)
{
    if (yStart >= yEnd || xStart >= xEnd)
        return;
    // The plane's column of output column xStart, the same for every row.
    const std::int64_t planeColumn = xStart + leftOffset - plane.left;
    for (std::int64_t y = yStart; y < yEnd; ++y) {
        // The cursor never leaves the plane's data: a bit beyond them reads 0.
        plane.setStart(static_cast<Uint32>(y + topOffset - plane.top), static_cast<Uint32>(planeColumn));
        T3* q = outputArray + y * columns + xStart;
        for (std::int64_t x = xStart; x < xEnd; ++x, ++q)
            change(*q, plane.getNextBit());
    }
}

#endif
