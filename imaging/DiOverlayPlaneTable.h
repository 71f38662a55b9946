#ifndef IMAGING_DIOVERLAYPLANETABLE_H
#define IMAGING_DIOVERLAYPLANETABLE_H

#include "foundation/FndTypes.h"
#include "imaging/DiRefCounted.h"

class DiOverlayBitPlane;

// The planes of an overlay set, shared by reference count between a set and
// its copies.  The renderer reads count and planes directly: it visits the
// slots 0 .. count - 1 and skips an empty one.
class DiOverlayPlaneTable : public DiRefCounted
{
public:
    // The most planes an image can carry: groups 6000 to 601E.
    static const Uint32 MaxPlanes = 16;

    // An empty table of capacity slots (1 .. 16; other values are brought
    // into that range).  When the slot array cannot be allocated the table
    // has no slots (capacity 0, planes null): see hasSlots.
    explicit DiOverlayPlaneTable(Uint32 capacity);
    // Deletes the planes it holds, its slot array and its shared data.
    ~DiOverlayPlaneTable() override;

    // The plane in slot, or null (also for a slot beyond the capacity).
    DiOverlayBitPlane* getPlane(Uint32 slot) const { return slot < capacity ? planes[slot] : nullptr; }
    // Whether the slot array was allocated.
    bool hasSlots() const { return planes != nullptr; }

    // Planes held.  A table read from a data set packs them into slots
    // 0 .. count - 1; a copied table keeps each plane at its own index.
    Uint32 count;
    // Slots, 1 .. 16 (0 without a slot array).
    Uint32 capacity;
    // capacity plane pointers, each owned, null for an empty slot.
    DiOverlayBitPlane** planes;
    // The words of every plane of a copied table (bit n of a word belongs to
    // the plane in slot n), owned; null for a table read from a data set.
    Uint16* sharedData;

private:
    DiOverlayPlaneTable(const DiOverlayPlaneTable&);
    DiOverlayPlaneTable& operator=(const DiOverlayPlaneTable&);
};

#endif
