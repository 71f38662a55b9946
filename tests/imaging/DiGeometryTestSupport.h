#ifndef TESTS_IMAGING_DIGEOMETRYTESTSUPPORT_H
#define TESTS_IMAGING_DIGEOMETRYTESTSUPPORT_H

// Helpers shared by the scaling, flipping and rotating tests: the six pixel
// types for typed tests, the standard output captured, and the scaler run
// on vectors (pixel objects holding given values are in DiTestSupport.h).

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "DiTestSupport.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "imaging/DiScalerTemplate.h"

typedef ::testing::Types<Uint8, Sint8, Uint16, Sint16, Uint32, Sint32> GeometryPixelTypes;

template <typename T> struct PixelTypeName;
template <> struct PixelTypeName<Uint8> { static constexpr const char* value = "uint8"; };
template <> struct PixelTypeName<Sint8> { static constexpr const char* value = "int8"; };
template <> struct PixelTypeName<Uint16> { static constexpr const char* value = "uint16"; };
template <> struct PixelTypeName<Sint16> { static constexpr const char* value = "int16"; };
template <> struct PixelTypeName<Uint32> { static constexpr const char* value = "uint32"; };
template <> struct PixelTypeName<Sint32> { static constexpr const char* value = "int32"; };

struct PixelTypeNames
{
    template <typename T>
    static std::string GetName(int) { return PixelTypeName<T>::value; }
};

// Collects what the code writes to std::cout while it lives.
class CoutCapture
{
public:
    CoutCapture() : saved(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(saved); }
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* saved;
};

// One scaling of a one-plane image.
struct ScaleCall
{
    Uint16 columns, rows;
    Sint32 left, top;
    Uint16 sourceColumns, sourceRows, destColumns, destRows;
    Uint32 frames;
    int interpolate;
};

// Runs resampleFrames on source; the destination starts at `before` in
// every value so that unwritten values show.  ok tells the result.
template <typename T>
std::vector<T> runScaler(const ScaleCall& call, const std::vector<T>& source, T fill, bool* ok = nullptr,
                         T before = 77)
{
    DiScalerTemplate<T> scaler(1, call.columns, call.rows, call.left, call.top, call.sourceColumns, call.sourceRows,
                               call.destColumns, call.destRows, call.frames);
    std::vector<T> dest(static_cast<size_t>(scaler.destinationValues()), before);
    const T* const src[1] = {source.data()};
    T* const out[1] = {dest.data()};
    const bool result = scaler.resampleFrames(src, out, call.interpolate, fill);
    if (ok != nullptr)
        *ok = result;
    return dest;
}

#endif
