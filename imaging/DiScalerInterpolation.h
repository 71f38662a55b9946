/*
 * Computes each destination value as a weighted mean of the source values it covers. The
 * fixed-point method works in two passes, mixing source rows into a row buffer and then spreading
 * that buffer over the destination columns, with 4096 as the full weight of one destination value.
 * The two floating-point methods instead work out the covered source rectangle for each
 * destination value and sum it with edge weights, one for growing and one for shrinking sizes. All
 * three walk planes and frames through forEachFrame, whose destination pointer their lambdas must
 * advance by exactly one frame.
 */
#ifndef IMAGING_DISCALERINTERPOLATION_H
#define IMAGING_DISCALERINTERPOLATION_H

// The members of DiScalerTemplate that compute a destination value from
// several source values: the fixed-point area resampling smoothResample and
// the floating-point expandPixel and reducePixel.  Included by
// DiScalerTemplate.h.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "imaging/DiMessage.h"
#include "imaging/DiPixelArithmetic.h"
#include "imaging/DiScalerTemplate.h"

template <typename T>
bool DiScalerTemplate<T>::smoothResample(const T* const src[], T* const dest[])
{
    if (src == nullptr || dest == nullptr || !sizesUsable())
        return false;
    // This pass reads whole frames from offset 0, so a smaller area is dropped, not honoured. The
    // change stays in the object: later calls on it see the full image as their source size.
    // chooseMethod tests the scales with the same full sizes.
    if (this->sourceColumns != columns || this->sourceRows != rows) {
        DiMessageLine(DiMsgErrors) << "interpolated scaling and clipping at the same time not implemented";
        DiMessageLine(DiMsgErrors, "       ... ignoring clipping region !");
        this->sourceColumns = columns;
        this->sourceRows = rows;
    }
    // Checked again because the image's own size, which may be 0, can have just replaced the
    // area's.
    if (!sizesUsable())
        return false;
    const Uint16 sx = this->sourceColumns;
    const Uint16 sy = this->sourceRows;
    const Uint16 dx = this->destColumns;
    const Uint16 dy = this->destRows;
    // Each source value hands out this much weight. From 3 to 2 the scale is 2730, so three values
    // give 8190 of the 8192 needed; the last row and last column make up the difference.
    const std::int64_t xscale = fixedScale(dx, sx);
    const std::int64_t yscale = fixedScale(dy, sy);
    // A zero weight would never fill a destination value.
    if (xscale < 1 || yscale < 1)
        return false;
    const std::int64_t maxValue = static_cast<std::int64_t>(diLowMask(static_cast<unsigned int>(this->bits)));
    // The weighted sums are kept in 64 bits: the same results as 32-bit
    // arithmetic for values of up to 16 bits, and no overflow beyond.
    std::unique_ptr<T[]> buffer(new (std::nothrow) T[sx]);
    // One running sum per source column, since rows are mixed before the width changes.
    std::unique_ptr<std::int64_t[]> accumulator(new (std::nothrow) std::int64_t[sx]);
    if (!buffer || !accumulator) {
        DiMessageLine(DiMsgErrors) << "can't allocate temporary buffers for interpolation scaling !";
        // On this failure the destination is zeroed although the answer is false; the earlier
        // returns leave it untouched.
        fillValues(dest, 0);
        return false;
    }
    forEachFrame(src, dest, 0, [&](const T* frame, T*& d) {
        // 2048 is half of 4096, so the later division rounds to nearest instead of cutting off.
        for (Uint16 x = 0; x < sx; ++x)
            accumulator[x] = 2048;
        // yleft is the weight the current source row can still give, and yneed says that the next
        // row must be fetched before more is used. Both start afresh in every frame, as does
        // rowsRead.
        std::int64_t yleft = yscale;
        bool yneed = true;
        Uint16 rowsRead = 0;
        const T* r = frame;
        for (Uint16 y = 0; y < dy; ++y, d += dx) {
            // Vertical pass into the row buffer.
            std::int64_t yfill = 4096;
            // With equal heights the rows pass through unweighted, and the accumulator is not
            // used.
            if (sy == dy) {
                const T* row = frame + static_cast<std::size_t>(y) * sx;
                for (Uint16 x = 0; x < sx; ++x)
                    buffer[x] = row[x];
            } else {
                // Uses up source rows that cannot fill the destination row alone. From 3 rows to
                // 2, the first destination row takes 2730 of row 0 here and its missing 1366 from
                // row 1 below; the second takes the remaining 1364 of row 1, 2730 of row 2 and a
                // last 2 from row 2 again.
                while (yleft < yfill) {
                    // Past the last row of the frame the last one read
                    // serves again.
                    if (yneed && rowsRead < sy)
                        r = frame + static_cast<std::size_t>(rowsRead++) * sx;
                    for (Uint16 x = 0; x < sx; ++x)
                        accumulator[x] += yleft * r[x];
                    yfill -= yleft;
                    yleft = yscale;
                    yneed = true;
                }
                // The row that completes this destination row may not have been fetched yet. yneed
                // is cleared so that its remaining weight goes to the next destination row before
                // another row is read.
                if (yneed && rowsRead < sy) {
                    r = frame + static_cast<std::size_t>(rowsRead++) * sx;
                    yneed = false;
                }
                for (Uint16 x = 0; x < sx; ++x) {
                    const std::int64_t v = (yfill * r[x] + accumulator[x]) / 4096;
                    // Capped before the conversion to T, so that a sum above the bit depth does
                    // not wrap.
                    buffer[x] = static_cast<T>(v > maxValue ? maxValue : v);
                    accumulator[x] = 2048;
                }
                // What remains of the row serves the next destination row. When doubling, the
                // scale is 8192: one source row fills two destination rows, and only then is the
                // next one fetched.
                yleft -= yfill;
                if (yleft == 0) {
                    yleft = yscale;
                    yneed = true;
                }
            }
            // Horizontal pass into the destination row.
            if (sx == dx) {
                for (Uint16 x = 0; x < dx; ++x)
                    d[x] = buffer[x];
                continue;
            }
            // sxfill is the weight destination value o still lacks, and v its sum so far. needcol
            // means that d[o] is already written, so further weight must first open the next
            // value; opening it only on demand keeps o from running past the row's end.
            std::int64_t sxfill = 4096;
            std::int64_t v = 2048;
            bool needcol = false;
            Uint16 o = 0;
            for (Uint16 x = 0; x < sx; ++x) {
                const std::int64_t b = buffer[x];
                std::int64_t sxleft = xscale;
                // Runs once for each destination value this source value completes: twice per
                // value when doubling, and not at all while its weight is too small to finish one.
                while (sxleft >= sxfill) {
                    if (needcol) {
                        ++o;
                        v = 2048;
                    }
                    v = (sxfill * b + v) / 4096;
                    if (o < dx)
                        d[o] = static_cast<T>(v > maxValue ? maxValue : v);
                    sxleft -= sxfill;
                    sxfill = 4096;
                    needcol = true;
                }
                // The rest of the weight starts or continues a value that a later column
                // completes.
                if (sxleft > 0) {
                    if (needcol) {
                        ++o;
                        v = 2048;
                        needcol = false;
                    }
                    v += sxleft * b;
                    sxfill -= sxleft;
                }
            }
            // Truncated scales can leave the last value short; the row's last source value
            // supplies the missing weight.
            const std::int64_t lastValue = buffer[sx - 1];
            if (sxfill > 0)
                v += sxfill * lastValue;
            // With needcol set, d[o] was already written in the loop and v no longer holds a
            // usable sum, so nothing is stored.
            if (!needcol && o < dx) {
                v /= 4096;
                d[o] = static_cast<T>(v > maxValue ? maxValue : v);
            }
            // The truncated scale hands out up to SX / 4096 values' worth
            // of weight less than the row needs: beyond 4096 columns the
            // last destination values would never be started.  They take
            // what the row's last value gives, as the rows past the last
            // source row take that row.
            if (o + 1 < dx) {
                const std::int64_t whole = (4096 * lastValue + 2048) / 4096;
                const T tail = static_cast<T>(whole > maxValue ? maxValue : whole);
                for (Uint16 x = static_cast<Uint16>(o + 1); x < dx; ++x)
                    d[x] = tail;
            }
        }
    });
    return true;
}

// Expects a destination at least as large as the area on both axes, as chooseMethod ensures but
// this method does not check: the weights below provide for two source rows and two columns at
// most.
template <typename T>
bool DiScalerTemplate<T>::expandPixel(const T* const src[], T* const dest[])
{
    if (src == nullptr || dest == nullptr || !readable())
        return false;
    DiMessageLine(DiMsgInfo) << "expandPixel with interpolated c't algorithm";
    const Uint16 sx = this->sourceColumns;
    const Uint16 sy = this->sourceRows;
    const double xf = static_cast<double>(sx) / static_cast<double>(this->destColumns);
    const double yf = static_cast<double>(sy) / static_cast<double>(this->destRows);
    const std::size_t origin = areaOrigin();
    forEachFrame(src, dest, origin, [&](const T* area, T*& d) {
        for (Uint16 y = 0; y < this->destRows; ++y) {
            // The destination row covers at most two source rows: the
            // parts of it in the first and in the second are the weights.
            int sy1 = 0, sy2 = 0;
            coveredRange(y, yf, sy, sy1, sy2);
            // The weights are fractions of the destination row. From 2 rows to 3, row 1 covers
            // source 0.67 to 1.33, half in row 0 and half in row 1, so both are 0.5.
            const double by1 = sy2 / yf - y;
            const double by2 = (y + 1) - sy2 / yf;
            for (Uint16 x = 0; x < this->destColumns; ++x) {
                int sx1 = 0, sx2 = 0;
                coveredRange(x, xf, sx, sx1, sx2);
                const double bx1 = sx2 / xf - x;
                const double bx2 = (x + 1) - sx2 / xf;
                double sum = 0;
                for (int yy = sy1; yy <= sy2; ++yy) {
                    const T* row = area + static_cast<std::size_t>(yy) * columns;
                    for (int xx = sx1; xx <= sx2; ++xx) {
                        double value = row[xx];
                        // A value lying within one source column takes it in full. The weights
                        // hold only across a boundary: for x = 0 within column 0, bx1 would be 0
                        // and wipe the value out.
                        if (sx1 != sx2)
                            value *= xx == sx1 ? bx1 : bx2;
                        if (sy1 != sy2)
                            value *= yy == sy1 ? by1 : by2;
                        sum += value;
                    }
                }
                *d++ = truncated(sum + 0.5);
            }
        }
    });
    return true;
}

// The counterpart for shrinking: it expects an area at least as large as the destination on both
// axes, which chooseMethod ensures and this method does not check.
template <typename T>
bool DiScalerTemplate<T>::reducePixel(const T* const src[], T* const dest[])
{
    if (src == nullptr || dest == nullptr || !readable())
        return false;
    DiMessageLine(diMessageOn(DiMsgInfo) || diMessageOn(DiMsgWarnings), "INFO: ")
        << "reducePixel with interpolated c't algorithm ... still a little BUGGY !";
    const Uint16 sx = this->sourceColumns;
    const Uint16 sy = this->sourceRows;
    const double xf = static_cast<double>(sx) / static_cast<double>(this->destColumns);
    const double yf = static_cast<double>(sy) / static_cast<double>(this->destRows);
    // Source pixels per destination pixel; dividing each value by it makes the weights of one
    // destination pixel add up to 1.
    const double areaSize = xf * yf;
    const std::size_t origin = areaOrigin();
    forEachFrame(src, dest, origin, [&](const T* area, T*& d) {
        for (Uint16 y = 0; y < this->destRows; ++y) {
            // The covered parts of the first and the last source row.
            int sy1 = 0, sy2 = 0;
            coveredRange(y, yf, sy, sy1, sy2);
            // Here the weights are fractions of a source row. From 3 rows to 2, row 1 covers
            // source 1.5 to 3: half of row 1 and the whole of row 2, so by1 is 0.5 and by2 is 1.
            const double by1 = (sy1 + 1) - y * yf;
            const double by2 = (y + 1) * yf - sy2;
            for (Uint16 x = 0; x < this->destColumns; ++x) {
                int sx1 = 0, sx2 = 0;
                coveredRange(x, xf, sx, sx1, sx2);
                const double bx1 = (sx1 + 1) - x * xf;
                const double bx2 = (x + 1) * xf - sx2;
                double sum = 0;
                for (int yy = sy1; yy <= sy2; ++yy) {
                    const T* row = area + static_cast<std::size_t>(yy) * columns;
                    for (int xx = sx1; xx <= sx2; ++xx) {
                        double value = row[xx] / areaSize;
                        // Columns between the first and the last are covered whole and keep their
                        // full share. Where the sizes match along an axis, first and last coincide
                        // and bx1 is 1.
                        if (xx == sx1)
                            value *= bx1;
                        else if (xx == sx2)
                            value *= bx2;
                        if (yy == sy1)
                            value *= by1;
                        else if (yy == sy2)
                            value *= by2;
                        sum += value;
                    }
                }
                *d++ = truncated(sum + 0.5);
            }
        }
    });
    return true;
}

#endif
