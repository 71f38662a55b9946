#ifndef IMAGING_DISCALERTEMPLATE_H
#define IMAGING_DISCALERTEMPLATE_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "foundation/FndTypes.h"
#include "imaging/DiGeometryTemplate.h"
#include "imaging/DiMessage.h"
#include "imaging/DiPixelArithmetic.h"

// The ways resampleFrames can turn a clipping area into a destination frame,
// in the order it tries them.
enum DiScalerMethod
{
    DiScaleRefused,      // a size of 0, or sizes that differ with the area sticking out
    DiScaleFill,         // the area lies fully outside the image
    DiScaleCopy,         // the whole image, same size
    DiScaleCropInside,   // same size, the area inside the image
    DiScaleCropWithFill, // same size, the area partly outside
    DiScaleSmooth,       // fixed-point area resampling (interpolate 1, up to 16 bits)
    DiScaleExpand,       // interpolation, both sizes grow (interpolate 2)
    DiScaleReduce,       // interpolation, both sizes shrink (interpolate 2)
    DiScaleEnlarge,      // pixel replication by whole factors
    DiScaleShrink,       // pixel suppression by whole factors
    DiScaleStep          // nearest pixel with distributed steps
};

// Turns frames of one size into frames of another, reading a clipping area
// of the source image (left, top, source columns x source rows) and filling
// what lies outside the image with a fixed value.  The source planes hold
// frames x rows x columns values; the destination planes frames x
// destination rows x columns.
//
// Every method checks what it reads: a size of 0 and, where the sizes
// differ, an area that sticks out of the image are refused (false, nothing
// written).  The caller guarantees that each source plane holds
// sourceValues() values (the geometry copies check it).
template <typename T>
class DiScalerTemplate : public DiGeometryTemplate<T>
{
public:
    DiScalerTemplate(int aPlanes, Uint16 aColumns, Uint16 aRows, Sint32 aLeft, Sint32 aTop, Uint16 aSourceColumns,
                     Uint16 aSourceRows, Uint16 aDestColumns, Uint16 aDestRows, Uint32 aFrames, int aBits = 0)
        : DiGeometryTemplate<T>(aPlanes, aSourceColumns, aSourceRows, aDestColumns, aDestRows, aFrames, aBits),
          left(aLeft), top(aTop), columns(aColumns), rows(aRows)
    {
    }
    ~DiScalerTemplate() override {}

    Sint32 getLeft() const { return left; }
    Sint32 getTop() const { return top; }
    Uint16 getColumns() const { return columns; }
    Uint16 getRows() const { return rows; }

    // The values of one source plane: frames x rows x columns.
    std::uint64_t sourceValues() const { return diFrameValues(columns, rows, this->frames); }

    // The method resampleFrames runs for that interpolate switch (0 none, 1
    // smooth, 2 expand or reduce; any other value acts as 0).
    DiScalerMethod chooseMethod(int interpolate) const;

    // Whether resampleFrames refuses the sizes and the area (a size of 0,
    // or sizes that differ with the area sticking out of the image); writes
    // the ERROR line when it does.
    bool refuses(int interpolate) const
    {
        if (chooseMethod(interpolate) != DiScaleRefused)
            return false;
        if (sizesUsable())
            diReportAreaBeyondImage();
        else
            diReportZeroSize();
        return true;
    }

    // Runs the chosen method; false when the call was refused (with its
    // ERROR line) or the method could not run.  Nothing with null arrays.
    bool resampleFrames(const T* const src[], T* const dest[], int interpolate, T value);

    bool copyValues(const T* const src[], T* const dest[]);
    bool fillValues(T* const dest[], T value);
    bool cropInside(const T* const src[], T* const dest[]);
    bool cropWithFill(const T* const src[], T* const dest[], T value);
    bool enlargeByFactor(const T* const src[], T* const dest[]);
    bool shrinkByFactor(const T* const src[], T* const dest[]);
    bool stepResample(const T* const src[], T* const dest[]);
    bool smoothResample(const T* const src[], T* const dest[]);
    bool expandPixel(const T* const src[], T* const dest[]);
    bool reducePixel(const T* const src[], T* const dest[]);

    // Fills n entries with counts summing to m (m > n), the larger and the
    // smaller count spread evenly: n = 3, m = 5 gives 2, 1, 2.
    static void distributeSteps(Uint16* steps, Uint16 n, Uint16 m);

    // 4096 x destination / source, truncated: the fixed-point weight of one
    // source value in smoothResample.
    static std::int64_t fixedScale(Uint16 destination, Uint16 source)
    {
        return static_cast<std::int64_t>(static_cast<double>(destination) / static_cast<double>(source) * 4096.0);
    }

protected:
    bool sizesUsable() const
    {
        return this->sourceColumns > 0 && this->sourceRows > 0 && this->destColumns > 0 && this->destRows > 0;
    }
    bool sameSize() const
    {
        return this->sourceColumns == this->destColumns && this->sourceRows == this->destRows;
    }
    bool areaOutside() const
    {
        return static_cast<std::int64_t>(left) + this->sourceColumns <= 0 ||
               static_cast<std::int64_t>(top) + this->sourceRows <= 0 || left >= static_cast<Sint32>(columns) ||
               top >= static_cast<Sint32>(rows);
    }
    bool areaInside() const
    {
        return left >= 0 && top >= 0 && static_cast<std::int64_t>(left) + this->sourceColumns <= columns &&
               static_cast<std::int64_t>(top) + this->sourceRows <= rows;
    }
    // Sizes usable and the area inside the image: what the methods that
    // read the area need.
    bool readable() const { return sizesUsable() && areaInside(); }
    std::size_t sourceFrameSize() const { return static_cast<std::size_t>(columns) * rows; }
    std::size_t areaOrigin() const { return static_cast<std::size_t>(top) * columns + static_cast<std::size_t>(left); }
    // The source pixels that destination pixel i covers along one axis of
    // `size` source pixels, factor = source / destination size: first =
    // trunc(i x factor); last = trunc((i + 1) x factor), less 1 when that
    // is whole, at most size - 1.  first > last is an empty range.
    static void coveredRange(Uint16 i, double factor, Uint16 size, int& first, int& last)
    {
        first = static_cast<int>(i * factor);
        const double end = (i + 1) * factor;
        last = static_cast<int>(end);
        if (end == std::floor(end))
            --last;
        if (last > size - 1)
            last = size - 1;
        if (first > size - 1)
            first = size - 1;
    }
    // Calls work(area, d) for every frame of every plane given: area is the
    // frame's value at origin (a position within the source frame), d the
    // destination position, which work advances over the frame it writes.
    template <typename Work>
    void forEachFrame(const T* const src[], T* const dest[], std::size_t origin, Work work) const
    {
        const std::size_t frameSize = sourceFrameSize();
        for (int p = 0; p < this->planes; ++p) {
            if (src[p] == nullptr || dest[p] == nullptr)
                continue;
            T* d = dest[p];
            for (Uint32 f = 0; f < this->frames; ++f)
                work(src[p] + f * frameSize + origin, d);
        }
    }
    // A double as T: truncated toward zero, the low bits kept.
    static T truncated(double value)
    {
        if (!(value > -9.0e18 && value < 9.0e18))
            return 0;
        return diLowBitsAs<T>(static_cast<std::int64_t>(value));
    }

    // Column and row of the clipping area's first value; negative when the
    // area starts left of or above the image.
    Sint32 left;
    Sint32 top;
    // Size of the source image.
    Uint16 columns;
    Uint16 rows;
};

template <typename T>
DiScalerMethod DiScalerTemplate<T>::chooseMethod(int interpolate) const
{
    if (!sizesUsable())
        return DiScaleRefused;
    if (areaOutside())
        return DiScaleFill;
    if (sameSize()) {
        if (left == 0 && top == 0 && columns == this->sourceColumns && rows == this->sourceRows)
            return DiScaleCopy;
        return areaInside() ? DiScaleCropInside : DiScaleCropWithFill;
    }
    if (!areaInside())
        return DiScaleRefused;
    const Uint16 sx = this->sourceColumns;
    const Uint16 sy = this->sourceRows;
    const Uint16 dx = this->destColumns;
    const Uint16 dy = this->destRows;
    if (interpolate == 1 && this->bits <= 16) {
        // smoothResample reads whole frames; a weight below 1/4096 of a
        // value (a reduction beyond 4096:1) cannot be expressed, and then the
        // nearest-pixel methods below serve.
        const bool whole = sx == columns && sy == rows;
        const Uint16 smoothX = whole ? sx : columns;
        const Uint16 smoothY = whole ? sy : rows;
        if (fixedScale(dx, smoothX) >= 1 && fixedScale(dy, smoothY) >= 1)
            return DiScaleSmooth;
    }
    if (interpolate == 2 && dx >= sx && dy >= sy)
        return DiScaleExpand;
    if (interpolate == 2 && sx >= dx && sy >= dy)
        return DiScaleReduce;
    if (dx % sx == 0 && dy % sy == 0)
        return DiScaleEnlarge;
    if (sx % dx == 0 && sy % dy == 0)
        return DiScaleShrink;
    return DiScaleStep;
}

template <typename T>
bool DiScalerTemplate<T>::resampleFrames(const T* const src[], T* const dest[], int interpolate, T value)
{
    if (src == nullptr || dest == nullptr)
        return false;
    if (refuses(interpolate))
        return false;
    switch (chooseMethod(interpolate)) {
    case DiScaleRefused: return false;
    case DiScaleFill:
        diReportClippingOutside();
        return fillValues(dest, value);
    case DiScaleCopy: return copyValues(src, dest);
    case DiScaleCropInside: return cropInside(src, dest);
    case DiScaleCropWithFill: return cropWithFill(src, dest, value);
    case DiScaleSmooth: return smoothResample(src, dest);
    case DiScaleExpand: return expandPixel(src, dest);
    case DiScaleReduce: return reducePixel(src, dest);
    case DiScaleEnlarge: return enlargeByFactor(src, dest);
    case DiScaleShrink: return shrinkByFactor(src, dest);
    case DiScaleStep: return stepResample(src, dest);
    }
    return false;
}

template <typename T>
bool DiScalerTemplate<T>::copyValues(const T* const src[], T* const dest[])
{
    if (src == nullptr || dest == nullptr)
        return false;
    this->copyFrames(src, dest);
    return true;
}

template <typename T>
bool DiScalerTemplate<T>::fillValues(T* const dest[], T value)
{
    if (dest == nullptr)
        return false;
    const std::size_t n = static_cast<std::size_t>(this->destinationValues());
    for (int p = 0; p < this->planes; ++p) {
        if (dest[p] == nullptr)
            continue;
        for (std::size_t i = 0; i < n; ++i)
            dest[p][i] = value;
    }
    return true;
}

template <typename T>
bool DiScalerTemplate<T>::cropInside(const T* const src[], T* const dest[])
{
    if (src == nullptr || dest == nullptr || !readable() || !sameSize())
        return false;
    const std::size_t origin = areaOrigin();
    forEachFrame(src, dest, origin, [&](const T* area, T*& d) {
        for (Uint16 y = 0; y < this->destRows; ++y) {
            const T* row = area + static_cast<std::size_t>(y) * columns;
            for (Uint16 x = 0; x < this->destColumns; ++x)
                *d++ = row[x];
        }
    });
    return true;
}

template <typename T>
bool DiScalerTemplate<T>::cropWithFill(const T* const src[], T* const dest[], T value)
{
    if (src == nullptr || dest == nullptr || !sizesUsable() || !sameSize())
        return false;
    // Signed 64-bit: far left or top positions would wrap in 16 bits.
    const std::int64_t sx = this->sourceColumns;
    const std::int64_t sy = this->sourceRows;
    const std::int64_t x0 = left > 0 ? left : 0; // first source column read
    const std::int64_t y0 = top > 0 ? top : 0;
    const std::int64_t x1 = left < 0 ? -static_cast<std::int64_t>(left) : 0; // fill columns on the left
    const std::int64_t y1 = top < 0 ? -static_cast<std::int64_t>(top) : 0;   // fill rows at the top
    const std::int64_t x2 = x0 + sx < x1 + columns ? sx - 1 : x1 + columns - x0 - 1;
    const std::int64_t y2 = y0 + sy < y1 + rows ? sy - 1 : y1 + rows - y0 - 1;
    const std::int64_t n = y2 - y1 + 1; // rows that receive source values
    const std::int64_t c = x2 - x1 + 1; // source values per such row
    if (n <= 0 || c <= 0)
        return fillValues(dest, value); // nothing of the image in the area
    const std::size_t origin = static_cast<std::size_t>(y0) * columns + static_cast<std::size_t>(x0);
    forEachFrame(src, dest, origin, [&](const T* first, T*& d) {
        for (std::int64_t i = 0; i < y1 * sx; ++i)
            *d++ = value;
        for (std::int64_t y = 0; y < n; ++y) {
            const T* row = first + static_cast<std::size_t>(y) * columns;
            std::int64_t x = 0;
            for (; x < x1; ++x)
                *d++ = value;
            for (std::int64_t i = 0; i < c; ++i, ++x)
                *d++ = row[i];
            for (; x < sx; ++x)
                *d++ = value;
        }
        for (std::int64_t i = 0; i < (sy - y2 - 1) * sx; ++i)
            *d++ = value;
    });
    return true;
}

template <typename T>
bool DiScalerTemplate<T>::enlargeByFactor(const T* const src[], T* const dest[])
{
    if (src == nullptr || dest == nullptr || !readable() || this->destColumns % this->sourceColumns != 0 ||
        this->destRows % this->sourceRows != 0)
        return false;
    const Uint16 fx = this->destColumns / this->sourceColumns;
    const Uint16 fy = this->destRows / this->sourceRows;
    const std::size_t origin = areaOrigin();
    forEachFrame(src, dest, origin, [&](const T* area, T*& d) {
        for (Uint16 y = 0; y < this->sourceRows; ++y) {
            const T* row = area + static_cast<std::size_t>(y) * columns;
            for (Uint16 k = 0; k < fy; ++k)
                for (Uint16 x = 0; x < this->sourceColumns; ++x) {
                    const T v = row[x];
                    for (Uint16 i = 0; i < fx; ++i)
                        *d++ = v;
                }
        }
    });
    return true;
}

template <typename T>
bool DiScalerTemplate<T>::shrinkByFactor(const T* const src[], T* const dest[])
{
    if (src == nullptr || dest == nullptr || !readable() || this->sourceColumns % this->destColumns != 0 ||
        this->sourceRows % this->destRows != 0)
        return false;
    const Uint16 sx = this->sourceColumns / this->destColumns;
    const Uint16 sy = this->sourceRows / this->destRows;
    const std::size_t origin = areaOrigin();
    const std::size_t rowStep = static_cast<std::size_t>(sy) * columns;
    forEachFrame(src, dest, origin, [&](const T* area, T*& d) {
        // Each destination value is the top-left value of its block.
        for (Uint16 y = 0; y < this->destRows; ++y) {
            const T* row = area + y * rowStep;
            std::size_t s = 0;
            for (Uint16 x = 0; x < this->destColumns; ++x, s += sx)
                *d++ = row[s];
        }
    });
    return true;
}

template <typename T>
void DiScalerTemplate<T>::distributeSteps(Uint16* steps, Uint16 n, Uint16 m)
{
    if (steps == nullptr || n == 0)
        return;
    const Uint16 q = m / n;
    const Uint16 r = m % n;
    Uint16 usual = q;
    Uint16 other = static_cast<Uint16>(q + 1);
    Uint16 d = r;
    if (r > n / 2) {
        usual = static_cast<Uint16>(q + 1);
        other = q;
        d = static_cast<Uint16>(n - r);
    }
    const double step = static_cast<double>(n) / static_cast<double>(d + 1);
    double a = step;
    for (Uint16 i = 0; i < n; ++i) {
        if (d > 0 && i >= static_cast<std::int64_t>(a)) {
            steps[i] = other;
            --d;
            a += step;
        } else {
            steps[i] = usual;
        }
    }
}

template <typename T>
bool DiScalerTemplate<T>::stepResample(const T* const src[], T* const dest[])
{
    if (src == nullptr || dest == nullptr || !readable())
        return false;
    const Uint16 sx = this->sourceColumns;
    const Uint16 sy = this->sourceRows;
    const Uint16 dx = this->destColumns;
    const Uint16 dy = this->destRows;
    const Uint16 xn = dx < sx ? dx : sx;
    const Uint16 yn = dy < sy ? dy : sy;
    std::unique_ptr<Uint16[]> xSteps(new (std::nothrow) Uint16[xn]);
    std::unique_ptr<Uint16[]> xRepeats(new (std::nothrow) Uint16[xn]);
    std::unique_ptr<Uint16[]> ySteps(new (std::nothrow) Uint16[yn]);
    std::unique_ptr<Uint16[]> yRepeats(new (std::nothrow) Uint16[yn]);
    if (!xSteps || !xRepeats || !ySteps || !yRepeats)
        return false;
    for (Uint16 i = 0; i < xn; ++i)
        xSteps[i] = xRepeats[i] = 1;
    for (Uint16 i = 0; i < yn; ++i)
        ySteps[i] = yRepeats[i] = 1;
    if (dx < sx)
        distributeSteps(xSteps.get(), xn, sx);
    else if (dx > sx)
        distributeSteps(xRepeats.get(), xn, dx);
    if (dy < sy)
        distributeSteps(ySteps.get(), yn, sy);
    else if (dy > sy)
        distributeSteps(yRepeats.get(), yn, dy);
    const std::size_t origin = areaOrigin();
    forEachFrame(src, dest, origin, [&](const T* frame, T*& d) {
        // Each frame starts at its own clipping origin; the row offset
        // stays inside the area (the steps of one frame sum to its
        // height).
        std::size_t rowOffset = 0;
        for (Uint16 y = 0; y < yn; ++y) {
            for (Uint16 k = 0; k < yRepeats[y]; ++k) {
                std::size_t s = rowOffset;
                for (Uint16 x = 0; x < xn; ++x) {
                    const T v = frame[s];
                    for (Uint16 i = 0; i < xRepeats[x]; ++i)
                        *d++ = v;
                    s += xSteps[x];
                }
            }
            rowOffset += static_cast<std::size_t>(ySteps[y]) * columns;
        }
    });
    return true;
}

// The interpolating methods: smoothResample, expandPixel, reducePixel.
#include "imaging/DiScalerInterpolation.h"

#endif
