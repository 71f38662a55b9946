/*
 * Reverses the bytes of each value in a buffer in place, with direct swaps for a single 2- or
 * 4-byte value and a general loop for everything else.
 */
#include "datamodel/DcmByteOrder.h"

#include <algorithm>

DcmCondition dcmSwapBytesBetween(DcmByteOrder newOrder, DcmByteOrder oldOrder,
                                 void* buffer, Uint32 byteLength, Uint32 valueWidth)
{
    if (newOrder == BO_Unknown || oldOrder == BO_Unknown)
        return DC_IllegalCall;
    // Tested before the null check, so an empty value may come with a null buffer.
    if (newOrder == oldOrder || valueWidth <= 1 || byteLength == 0)
        return DC_Normal;
    if (buffer == nullptr)
        return DC_IllegalCall;

    Uint8* bytes = static_cast<Uint8*>(buffer);
    if (byteLength == 2 && valueWidth == 2) {
        std::swap(bytes[0], bytes[1]);
    } else if (byteLength == 4 && valueWidth == 4) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
    } else {
        dcmSwapBytesInUnits(buffer, byteLength, valueWidth);
    }
    return DC_Normal;
}

void dcmSwapBytesInUnits(void* buffer, Uint32 byteLength, Uint32 unitWidth)
{
    if (buffer == nullptr || unitWidth <= 1)
        return;
    Uint8* bytes = static_cast<Uint8*>(buffer);
    // The division drops a partial unit: 7 bytes of width 2 give 3 units, and the last byte stays.
    const Uint32 units = byteLength / unitWidth;
    for (Uint32 u = 0; u < units; ++u) {
        Uint8* unit = bytes + static_cast<size_t>(u) * unitWidth;
        std::reverse(unit, unit + unitWidth);
    }
}
