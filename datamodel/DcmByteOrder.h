#ifndef DATAMODEL_DCMBYTEORDER_H
#define DATAMODEL_DCMBYTEORDER_H

#include "datamodel/DcmCondition.h"
#include "foundation/FndTypes.h"

enum DcmByteOrder : int
{
    BO_Unknown = 0,
    BO_LittleEndian = 1,
    BO_BigEndian = 2
};

// The byte order of this machine.  Known to the compiler, so it is a constant
// that every translation unit may read during static initialisation.
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr DcmByteOrder dcmLocalByteOrder = BO_BigEndian;
#else
inline constexpr DcmByteOrder dcmLocalByteOrder = BO_LittleEndian;
#endif

// dcmSwapBytes for two orders that differ or are unknown.
DcmCondition dcmSwapBytesBetween(DcmByteOrder newOrder, DcmByteOrder oldOrder,
                                 void* buffer, Uint32 byteLength, Uint32 valueWidth);

// Converts a buffer of values of valueWidth bytes from oldOrder to newOrder in
// place.  Either order unknown: DC_IllegalCall and nothing changed.  The same
// known order on both sides, the case of every header read in the machine's
// own order, is answered here.
inline DcmCondition dcmSwapBytes(DcmByteOrder newOrder, DcmByteOrder oldOrder,
                                 void* buffer, Uint32 byteLength, Uint32 valueWidth)
{
    if (newOrder == oldOrder && newOrder != BO_Unknown)
        return DC_Normal;
    return dcmSwapBytesBetween(newOrder, oldOrder, buffer, byteLength, valueWidth);
}

// Reverses the bytes of every whole unit of unitWidth bytes; a trailing
// partial unit is left as it is, widths 0 and 1 change nothing.
void dcmSwapBytesInUnits(void* buffer, Uint32 byteLength, Uint32 unitWidth);

inline Uint16 dcmSwap16(Uint16 value)
{
    return static_cast<Uint16>((value << 8) | (value >> 8));
}

#endif
