#ifndef IMAGING_DILUTBASE_H
#define IMAGING_DILUTBASE_H

#include "foundation/FndString.h"
#include "foundation/FndTypes.h"

// The common form of every lookup table of the image library (modality,
// VOI and presentation LUTs, the display LUTs).  The renderer reads the
// fields directly.
class DiLutBase
{
public:
    DiLutBase(Uint32 count = 0, Uint16 bits = 0);
    virtual ~DiLutBase();

    // compare() gives 0.
    virtual bool equals(const DiLutBase* other) const;

    // 0 identical; 1 when either table is invalid or other is missing; 2
    // when the entry count, the first input value mapped or the bits
    // differ; 3 when the minimum or maximum entry or any entry differs.
    int compare(const DiLutBase* other) const;

    bool isValid() const { return valid != 0; }
    // The first input value mapped widened with or without sign, as the
    // reader's input type asks.
    Sint32 signedFirstEntry() const { return static_cast<Sint16>(firstEntry); }
    Uint32 unsignedFirstEntry() const { return firstEntry; }

    // Number of entries, 1..65536 in a valid table.
    Uint32 count;
    // The input value that selects entry 0, 16 bits as stored.
    Uint16 firstEntry;
    // Bits per entry.
    Uint16 bits;
    // The smallest and largest entry.
    Uint16 minValue;
    Uint16 maxValue;
    // Non-zero when the entries may be used.
    int valid;
    FndString explanation;
    // count entries: into the element value the table was built from, or
    // the owned buffer.
    const Uint16* data;
    // Entries the table made itself (unpacked or masked), freed with it.
    Uint16* ownedData;

private:
    DiLutBase(const DiLutBase&);
    DiLutBase& operator=(const DiLutBase&);
};

#endif
