/*
 * Gathers a document's valid overlay planes into a reference-counted table and tracks their
 * largest size and frame count. Each candidate plane is built in the next free slot, then addPlane
 * decides whether it stays. A frame-range copy shares its source's table, so making planes visible
 * through one set affects both.
 */
#include "imaging/DiOverlaySet.h"

#include <new>

#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"

namespace {

const Uint16 FirstGroup = 0x6000;

} // namespace

DiOverlaySet::DiOverlaySet(const DiDocumentWrapper* document, Uint16 bitsAllocated)
    : leftOffset(0), topOffset(0), width(0), height(0), frames(0), detached(document == nullptr),
      planeTable(new (std::nothrow) DiOverlayPlaneTable(DiOverlayPlaneTable::MaxPlanes)), frameOffset(0),
      noMemory(0)
{
    // Tested before the document, so a set without a document also reports a failed table. The
    // loop below writes slots directly and needs the array.
    if (planeTable == nullptr || !planeTable->hasSlots()) {
        noMemory = 1;
        return;
    }
    if (document == nullptr)
        return;
    for (Uint32 n = 0; n < DiOverlayPlaneTable::MaxPlanes; ++n) {
        const Uint16 group = static_cast<Uint16>(FirstGroup + 2 * n);
        // The count rises only on acceptance, so a rejected plane's slot is reused: if only 6000
        // and 6004 are valid, they take slots 0 and 1.
        const Uint32 slot = planeTable->count;
        planeTable->planes[slot] = new (std::nothrow) DiOverlayBitPlane(document, group, bitsAllocated);
        // A plane that cannot be had would be missing from the image
        // without a word.
        if (planeTable->planes[slot] == nullptr) {
            noMemory = 1;
            return;
        }
        if (addPlane(slot, true)) {
            ++planeTable->count;
        } else {
            delete planeTable->planes[slot];
            // The table's destructor deletes every slot up to capacity; a stale pointer here could
            // be freed twice.
            planeTable->planes[slot] = nullptr;
        }
    }
}

// The offset sum saturates instead of wrapping: 0xFFFFFFF0 + 0x20 gives 0xFFFFFFFF, not frame
// 0x10. source must not be null.
DiOverlaySet::DiOverlaySet(const DiOverlaySet* source, const DiOverlayFrameRange& range)
    : leftOffset(source->leftOffset), topOffset(source->topOffset), width(source->width), height(source->height),
      frames(source->frames), detached(source->detached), planeTable(source->planeTable),
      frameOffset(static_cast<std::uint64_t>(source->frameOffset) + range.offset > 0xFFFFFFFFull
                      ? 0xFFFFFFFFu
                      : source->frameOffset + range.offset),
      noMemory(source->noMemory)
{
    if (planeTable != nullptr)
        planeTable->addReference();
}

DiOverlaySet::~DiOverlaySet()
{
    DiRefCounted::release(planeTable);
}

bool DiOverlaySet::addPlane(Uint32 slot, bool takeFrames)
{
    if (planeTable == nullptr)
        return false;
    const DiOverlayBitPlane* plane = planeTable->getPlane(slot);
    if (plane == nullptr || !plane->isValid())
        return false;
    // Position is ignored: 100 columns at left 50 count as 100, not 150.
    if (plane->columns > width)
        width = plane->columns;
    if (plane->rows > height)
        height = plane->rows;
    if (takeFrames && plane->frames > frames)
        frames = plane->frames;
    return true;
}

int DiOverlaySet::showAllPlanes()
{
    if (getCount() == 0)
        return 2;
    // Runs to capacity because a copied table may have gaps: planes in slots 0 and 3 give a count
    // of 2.
    for (Uint32 i = 0; i < planeTable->capacity; ++i) {
        DiOverlayBitPlane* plane = planeTable->planes[i];
        if (plane != nullptr)
            plane->show();
    }
    return 1;
}

bool DiOverlaySet::hasEmbeddedPlane() const
{
    if (planeTable == nullptr)
        return false;
    for (Uint32 i = 0; i < planeTable->capacity; ++i) {
        const DiOverlayBitPlane* plane = planeTable->planes[i];
        if (plane != nullptr && plane->isEmbedded())
            return true;
    }
    return false;
}

Uint32 DiOverlaySet::getCount() const
{
    return planeTable != nullptr ? planeTable->count : 0;
}
