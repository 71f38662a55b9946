#ifndef IMAGING_DIFLIPPERTEMPLATE_H
#define IMAGING_DIFLIPPERTEMPLATE_H

#include <cstddef>

#include "foundation/FndTypes.h"
#include "imaging/DiGeometryTemplate.h"
#include "imaging/DiPixelBase.h"

// Mirrors frames of values of type T horizontally (the pixels of each row),
// vertically (the rows of each frame) or both, from a source into a
// destination of the same size or in place.  Every frame holds columns x
// rows values; each frame is mirrored on its own.
template <typename T>
class DiFlipperTemplate : public DiGeometryTemplate<T>
{
public:
    DiFlipperTemplate(int aPlanes, Uint16 aColumns, Uint16 aRows, Uint32 aFrames, int aBits = 0)
        : DiGeometryTemplate<T>(aPlanes, aColumns, aRows, aColumns, aRows, aFrames, aBits)
    {
    }

    // Mirrors the values of an inter-representation in place: both flags
    // mirrorBoth, horizontal only mirrorColumns, vertical only mirrorRows,
    // neither nothing.  Nothing either when the pixel object holds no
    // values, holds values of another type than T, holds more than the one
    // plane its array address reaches, or holds fewer than columns x rows x
    // frames values (the last with its ERROR line).
    DiFlipperTemplate(DiPixelBase* pixel, Uint16 aColumns, Uint16 aRows, Uint32 aFrames, int horizontal,
                      int vertical)
        : DiGeometryTemplate<T>(0, aColumns, aRows, aColumns, aRows, aFrames)
    {
        T** data = this->inPlaceData(pixel);
        if (data == nullptr)
            return;
        if (horizontal && vertical)
            mirrorBoth(data);
        else if (horizontal)
            mirrorColumns(data);
        else if (vertical)
            mirrorRows(data);
    }
    ~DiFlipperTemplate() override {}

    // Copying forms; nothing when either array is null.
    // Destination value c of a row = source value columns - 1 - c.
    void mirrorColumns(const T* const src[], T* const dest[]) const;
    // Destination row r of a frame = source row rows - 1 - r.
    void mirrorRows(const T* const src[], T* const dest[]) const;
    // Destination value k of a frame = source value columns x rows - 1 - k.
    void mirrorBoth(const T* const src[], T* const dest[]) const { this->reverseFrames(src, dest); }

    // In-place forms; an odd middle value or row stays.
    void mirrorColumns(T* const data[]) const;
    void mirrorRows(T* const data[]) const;
    void mirrorBoth(T* const data[]) const { this->reverseFramesInPlace(data); }
};

template <typename T>
void DiFlipperTemplate<T>::mirrorColumns(const T* const src[], T* const dest[]) const
{
    if (src == nullptr || dest == nullptr)
        return;
    const std::size_t columns = this->destColumns;
    const std::size_t lines = static_cast<std::size_t>(this->destRows) * this->frames;
    for (int p = 0; p < this->planes; ++p) {
        if (src[p] == nullptr || dest[p] == nullptr || columns == 0)
            continue;
        const T* s = src[p];
        for (std::size_t line = 0; line < lines; ++line) {
            // Read forward, written backward within the row.
            T* d = dest[p] + line * columns + columns;
            for (std::size_t c = 0; c < columns; ++c)
                *--d = *s++;
        }
    }
}

template <typename T>
void DiFlipperTemplate<T>::mirrorRows(const T* const src[], T* const dest[]) const
{
    if (src == nullptr || dest == nullptr)
        return;
    const std::size_t columns = this->destColumns;
    const std::size_t rows = this->destRows;
    const std::size_t frameSize = this->destFrameSize();
    for (int p = 0; p < this->planes; ++p) {
        if (src[p] == nullptr || dest[p] == nullptr)
            continue;
        const T* s = src[p];
        for (Uint32 f = 0; f < this->frames; ++f) {
            T* frame = dest[p] + f * frameSize;
            for (std::size_t r = rows; r > 0; --r) {
                T* d = frame + (r - 1) * columns;
                for (std::size_t c = 0; c < columns; ++c)
                    *d++ = *s++;
            }
        }
    }
}

template <typename T>
void DiFlipperTemplate<T>::mirrorColumns(T* const data[]) const
{
    if (data == nullptr)
        return;
    const std::size_t columns = this->destColumns;
    const std::size_t lines = static_cast<std::size_t>(this->destRows) * this->frames;
    for (int p = 0; p < this->planes; ++p) {
        if (data[p] == nullptr || columns == 0)
            continue;
        for (std::size_t line = 0; line < lines; ++line) {
            T* low = data[p] + line * columns;
            T* high = low + columns - 1;
            while (low < high) {
                const T t = *low;
                *low++ = *high;
                *high-- = t;
            }
        }
    }
}

template <typename T>
void DiFlipperTemplate<T>::mirrorRows(T* const data[]) const
{
    if (data == nullptr)
        return;
    const std::size_t columns = this->destColumns;
    const std::size_t rows = this->destRows;
    const std::size_t frameSize = this->destFrameSize();
    for (int p = 0; p < this->planes; ++p) {
        if (data[p] == nullptr)
            continue;
        for (Uint32 f = 0; f < this->frames; ++f) {
            T* frame = data[p] + f * frameSize;
            for (std::size_t r = 0; r < rows / 2; ++r) {
                T* a = frame + r * columns;
                T* b = frame + (rows - 1 - r) * columns;
                for (std::size_t c = 0; c < columns; ++c) {
                    const T t = a[c];
                    a[c] = b[c];
                    b[c] = t;
                }
            }
        }
    }
}

#endif
