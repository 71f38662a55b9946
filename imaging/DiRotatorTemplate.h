#ifndef IMAGING_DIROTATORTEMPLATE_H
#define IMAGING_DIROTATORTEMPLATE_H

#include <cstddef>
#include <memory>
#include <new>

#include "foundation/FndTypes.h"
#include "imaging/DiGeometryTemplate.h"
#include "imaging/DiPixelBase.h"

// Turns frames of values of type T by 90 degrees clockwise, 180 degrees or
// 270 degrees clockwise, from a source into a destination or in place.  The
// turns use the destination size, C columns by R rows: a source frame holds
// as many values and is read as C rows of R values (for a quarter turn the
// source is R columns by C rows).
template <typename T>
class DiRotatorTemplate : public DiGeometryTemplate<T>
{
public:
    DiRotatorTemplate(int aPlanes, Uint16 aSourceColumns, Uint16 aSourceRows, Uint16 aDestColumns,
                      Uint16 aDestRows, Uint32 aFrames, int aBits = 0)
        : DiGeometryTemplate<T>(aPlanes, aSourceColumns, aSourceRows, aDestColumns, aDestRows, aFrames, aBits)
    {
    }

    // Turns the values of an inter-representation in place: 90
    // turnClockwise, 180 turnHalf, 270 turnCounterClockwise, other angles
    // nothing.  Nothing either when the pixel object holds no values, holds
    // values of another type than T, holds more than the one plane its
    // array address reaches, or holds fewer than destination columns x rows
    // x frames values (the last with its ERROR line).
    DiRotatorTemplate(DiPixelBase* pixel, Uint16 aSourceColumns, Uint16 aSourceRows, Uint16 aDestColumns,
                      Uint16 aDestRows, Uint32 aFrames, int degrees)
        : DiGeometryTemplate<T>(0, aSourceColumns, aSourceRows, aDestColumns, aDestRows, aFrames)
    {
        T** data = this->inPlaceData(pixel);
        if (data == nullptr)
            return;
        if (degrees == 90)
            turnClockwise(data);
        else if (degrees == 180)
            turnHalf(data);
        else if (degrees == 270)
            turnCounterClockwise(data);
    }
    ~DiRotatorTemplate() override {}

    // Copying forms; nothing when either array is null.  Each reads its
    // source frame forward, once.
    // Value i of source row j goes to destination row i, column C - 1 - j.
    void turnClockwise(const T* const src[], T* const dest[]) const { turn(src, dest, true); }
    // Value i of source row j goes to destination row R - 1 - i, column j.
    void turnCounterClockwise(const T* const src[], T* const dest[]) const { turn(src, dest, false); }
    // Destination value k of a frame = source value C x R - 1 - k.
    void turnHalf(const T* const src[], T* const dest[]) const { this->reverseFrames(src, dest); }

    // In-place forms.  A quarter turn goes through a buffer of one frame;
    // when that cannot be allocated nothing changes and the answer is false.
    bool turnClockwise(T* const data[]) const { return turnInPlace(data, true); }
    bool turnCounterClockwise(T* const data[]) const { return turnInPlace(data, false); }
    void turnHalf(T* const data[]) const { this->reverseFramesInPlace(data); }

private:
    // One frame from source to destination, turned clockwise or counter-
    // clockwise.
    void turnFrame(const T* s, T* d, bool clockwise) const
    {
        const std::size_t c = this->destColumns;
        const std::size_t r = this->destRows;
        if (clockwise) {
            // Source row j becomes destination column C - 1 - j, top down.
            for (std::size_t j = 0; j < c; ++j)
                for (std::size_t i = 0; i < r; ++i)
                    d[i * c + (c - 1 - j)] = *s++;
        } else {
            // Source row j becomes destination column j, bottom up.
            for (std::size_t j = 0; j < c; ++j)
                for (std::size_t i = 0; i < r; ++i)
                    d[(r - 1 - i) * c + j] = *s++;
        }
    }

    void turn(const T* const src[], T* const dest[], bool clockwise) const
    {
        if (src == nullptr || dest == nullptr)
            return;
        const std::size_t frameSize = this->destFrameSize();
        for (int p = 0; p < this->planes; ++p) {
            if (src[p] == nullptr || dest[p] == nullptr || frameSize == 0)
                continue;
            for (Uint32 f = 0; f < this->frames; ++f)
                turnFrame(src[p] + f * frameSize, dest[p] + f * frameSize, clockwise);
        }
    }

    bool turnInPlace(T* const data[], bool clockwise) const
    {
        if (data == nullptr)
            return false;
        const std::size_t frameSize = this->destFrameSize();
        if (frameSize == 0)
            return true;
        std::unique_ptr<T[]> buffer(new (std::nothrow) T[frameSize]);
        if (!buffer)
            return false;
        for (int p = 0; p < this->planes; ++p) {
            if (data[p] == nullptr)
                continue;
            for (Uint32 f = 0; f < this->frames; ++f) {
                T* frame = data[p] + f * frameSize;
                for (std::size_t k = 0; k < frameSize; ++k)
                    buffer[k] = frame[k];
                turnFrame(buffer.get(), frame, clockwise);
            }
        }
        return true;
    }
};

#endif
