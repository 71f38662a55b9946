#ifndef FOUNDATION_FNDTYPES_H
#define FOUNDATION_FNDTYPES_H

// Fixed-width types for every value that crosses a file or the network.
#include <cstdint>

typedef std::uint8_t  Uint8;
typedef std::int8_t   Sint8;
typedef std::uint16_t Uint16;
typedef std::int16_t  Sint16;
typedef std::uint32_t Uint32;
typedef std::int32_t  Sint32;
typedef float         Float32;
typedef double        Float64;

#endif
