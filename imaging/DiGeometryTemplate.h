#ifndef IMAGING_DIGEOMETRYTEMPLATE_H
#define IMAGING_DIGEOMETRYTEMPLATE_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "foundation/FndTypes.h"
#include "imaging/DiPixelBase.h"
#include "imaging/DiRepresentation.h"

// The most values one pixel array holds: its pixel count is 32-bit.
const std::uint64_t DiMaxPixelValues = 0xFFFFFFFFull;

// The number of values of frames frames of columns x rows, in 64 bits.
inline std::uint64_t diFrameValues(Uint16 columns, Uint16 rows, Uint32 frames)
{
    return static_cast<std::uint64_t>(columns) * rows * frames;
}

// A pixel count for that many values, or 0 when one array cannot hold them.
inline Uint32 diPixelCountFor(std::uint64_t values)
{
    return values > DiMaxPixelValues ? 0 : static_cast<Uint32>(values);
}

// Replaces a pixel array by a new one of count values, all 0 (none for 0);
// false when there is none.  Zeroed, so that a value a geometry worker
// leaves unwritten can never be heap garbage in a copy's range or windows.
template <typename T>
bool diReplaceArray(T*& array, Uint32 count)
{
    delete[] array;
    array = count > 0 ? new (std::nothrow) T[count]() : nullptr;
    return array != nullptr;
}

// The ERROR lines of a refused geometry operation (nothing is read or
// written after them).
void diReportZeroSize();
void diReportAreaBeyondImage();
void diReportTooFewValues(std::uint64_t needed, Uint32 held);
void diReportTooManyValues(std::uint64_t values);
void diReportWrongPixelType();
// "INFO: clipping area is fully outside the image boundaries !", on the
// standard output stream (unlike every other message of the library).
void diReportClippingOutside();

// The common base of the scaler, the flipper and the rotator for values of
// type T.  Pixel arrays handed to a worker are arrays of `planes` plane
// pointers; each plane holds frames x rows x columns values, row after row,
// frame after frame.
template <typename T>
class DiGeometryTemplate
{
public:
    // bits below 1 or above the width of T become the width of T.
    DiGeometryTemplate(int aPlanes, Uint16 aSourceColumns, Uint16 aSourceRows, Uint16 aDestColumns,
                       Uint16 aDestRows, Uint32 aFrames, int aBits = 0)
        : planes(aPlanes), sourceColumns(aSourceColumns), sourceRows(aSourceRows), destColumns(aDestColumns),
          destRows(aDestRows), frames(aFrames),
          bits(aBits < 1 || aBits > static_cast<int>(8 * sizeof(T)) ? static_cast<int>(8 * sizeof(T)) : aBits)
    {
    }
    virtual ~DiGeometryTemplate() {}

    int getPlanes() const { return planes; }
    Uint16 getSourceColumns() const { return sourceColumns; }
    Uint16 getSourceRows() const { return sourceRows; }
    Uint16 getDestColumns() const { return destColumns; }
    Uint16 getDestRows() const { return destRows; }
    Uint32 getFrames() const { return frames; }
    int getBits() const { return bits; }

    // The values of one destination plane: frames x rows x columns.
    std::uint64_t destinationValues() const { return diFrameValues(destColumns, destRows, frames); }

protected:
    std::size_t destFrameSize() const { return static_cast<std::size_t>(destColumns) * destRows; }

    // Copies frames x destination rows x columns values of each plane.
    void copyFrames(const T* const src[], T* const dest[]) const
    {
        if (src == nullptr || dest == nullptr)
            return;
        const std::size_t n = static_cast<std::size_t>(destinationValues());
        for (int p = 0; p < planes; ++p) {
            if (src[p] == nullptr || dest[p] == nullptr)
                continue;
            for (std::size_t i = 0; i < n; ++i)
                dest[p][i] = src[p][i];
        }
    }

    // Writes every destination-sized frame of each plane reversed: value k
    // of a frame = source value size - 1 - k of the same frame.
    void reverseFrames(const T* const src[], T* const dest[]) const
    {
        if (src == nullptr || dest == nullptr)
            return;
        const std::size_t size = destFrameSize();
        for (int p = 0; p < planes; ++p) {
            if (src[p] == nullptr || dest[p] == nullptr)
                continue;
            const T* s = src[p];
            for (Uint32 f = 0; f < frames; ++f) {
                T* d = dest[p] + f * size + size;
                for (std::size_t k = 0; k < size; ++k)
                    *--d = *s++;
            }
        }
    }

    // Reverses every destination-sized frame of each plane within itself.
    void reverseFramesInPlace(T* const data[]) const
    {
        if (data == nullptr)
            return;
        const std::size_t size = destFrameSize();
        for (int p = 0; p < planes; ++p) {
            if (data[p] == nullptr || size == 0)
                continue;
            for (Uint32 f = 0; f < frames; ++f) {
                T* low = data[p] + f * size;
                T* high = low + size - 1;
                while (low < high) {
                    const T t = *low;
                    *low++ = *high;
                    *high-- = t;
                }
            }
        }
    }

    // The array of an inter-representation that an in-place operation
    // changes: its own data pointer, serving as a one-entry plane array.
    // planes becomes its plane count.  Null when it holds no values, values
    // of another type than T, more planes than that one pointer reaches, or
    // fewer values than destination columns x rows x frames (the last with
    // its ERROR line).
    T** inPlaceData(DiPixelBase* pixel)
    {
        if (pixel == nullptr)
            return nullptr;
        planes = pixel->planeCount();
        if (pixel->getCount() == 0 || planes != 1 || pixel->representationCode() != DiRepresentationOf<T>::value)
            return nullptr;
        if (destinationValues() > pixel->getCount()) {
            diReportTooFewValues(destinationValues(), pixel->getCount());
            return nullptr;
        }
        return reinterpret_cast<T**>(pixel->dataArrayAddress());
    }

    // Whether pixel holds values of T, at least `read` of them, and whether
    // `written` values (more than 0) fit one array; writes the ERROR line
    // when not.
    static bool acceptsSource(const DiPixelBase* pixel, std::uint64_t read, std::uint64_t written)
    {
        if (pixel->representationCode() != DiRepresentationOf<T>::value) {
            diReportWrongPixelType();
            return false;
        }
        if (written == 0) {
            diReportZeroSize();
            return false;
        }
        if (written > DiMaxPixelValues) {
            diReportTooManyValues(written);
            return false;
        }
        if (read > pixel->getCount()) {
            diReportTooFewValues(read, pixel->getCount());
            return false;
        }
        return true;
    }

    // Samples per pixel walked.
    Sint32 planes;
    // Size of the area read from the source (for the scaler: the clipping
    // area).
    Uint16 sourceColumns;
    Uint16 sourceRows;
    // Size of a destination frame.
    Uint16 destColumns;
    Uint16 destRows;
    Uint32 frames;
    // Significant bits of a value: 8, 16 or 32 for every caller.
    Sint32 bits;
};

#endif
