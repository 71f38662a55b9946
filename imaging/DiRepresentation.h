#ifndef IMAGING_DIREPRESENTATION_H
#define IMAGING_DIREPRESENTATION_H

#include "foundation/FndTypes.h"

// The internal pixel types of the image library, numbered as every pixel
// class answers them.
enum DiRepresentation : int
{
    DiRepUint8 = 0,
    DiRepSint8 = 1,
    DiRepUint16 = 2,
    DiRepSint16 = 3,
    DiRepUint32 = 4,
    DiRepSint32 = 5
};

// The representation of a pixel type: DiRepresentationOf<Uint16>::value is
// DiRepUint16.
template <typename T> struct DiRepresentationOf;
template <> struct DiRepresentationOf<Uint8> { static constexpr DiRepresentation value = DiRepUint8; };
template <> struct DiRepresentationOf<Sint8> { static constexpr DiRepresentation value = DiRepSint8; };
template <> struct DiRepresentationOf<Uint16> { static constexpr DiRepresentation value = DiRepUint16; };
template <> struct DiRepresentationOf<Sint16> { static constexpr DiRepresentation value = DiRepSint16; };
template <> struct DiRepresentationOf<Uint32> { static constexpr DiRepresentation value = DiRepUint32; };
template <> struct DiRepresentationOf<Sint32> { static constexpr DiRepresentation value = DiRepSint32; };

// Calls work with a value of the pixel type of representation (Uint8()
// for DiRepUint8, ...) and gives its result: one generic lambda serves all
// six types.  A code outside the six gives the result type's default.
template <typename Work>
auto diWithPixelType(DiRepresentation representation, Work work) -> decltype(work(Uint8()))
{
    switch (representation) {
    case DiRepUint8: return work(Uint8());
    case DiRepSint8: return work(Sint8());
    case DiRepUint16: return work(Uint16());
    case DiRepSint16: return work(Sint16());
    case DiRepUint32: return work(Uint32());
    case DiRepSint32: return work(Sint32());
    }
    return decltype(work(Uint8()))();
}

// The smallest representation that holds every integer from minimum to
// maximum (exchanged when given the wrong way round): unsigned types for a
// range that is never negative, signed types otherwise.  A range beyond 32
// bits gives the 32-bit type and, when DiMessageLevel is 2 or more, a
// warning.
DiRepresentation determineRepresentation(double minimum, double maximum);

#endif
