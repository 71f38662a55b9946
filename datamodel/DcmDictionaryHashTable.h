#ifndef DATAMODEL_DCMDICTIONARYHASHTABLE_H
#define DATAMODEL_DCMDICTIONARYHASHTABLE_H

#include "datamodel/DcmDictionaryEntry.h"
#include "foundation/FndTypes.h"

// The single-tag entries of the dictionary.  Each group of the standard has
// a fixed share of the buckets, roughly by its number of attributes, and
// each bucket list is kept in ascending tag order.  Since every tag
// construction looks a tag up, the look-up itself goes through an index
// beside the buckets: an open-addressed table of the same entries by their
// key, kept in step by put and clear, found in one or two probes.
class DcmDictionaryHashTable
{
public:
    static const Uint32 DefaultBucketCount = 2047;

    explicit DcmDictionaryHashTable(Uint32 bucketCount = DefaultBucketCount);
    ~DcmDictionaryHashTable();

    // Takes ownership; an entry with an equal tag is replaced and deleted.
    void put(DcmDictionaryEntry* entry);
    const DcmDictionaryEntry* lookup(const DcmTagId& tag) const
    {
        DcmValueRepresentation vr;
        return lookup(tag, vr);
    }
    // The entry and, when there is one, its VR into vr: the index holds the
    // VR beside the entry, so that the usual question of a tag's VR is
    // answered without a look at the entry itself.
    const DcmDictionaryEntry* lookup(const DcmTagId& tag, DcmValueRepresentation& vr) const
    {
        if (!indexComplete) {
            const DcmDictionaryEntry* entry = lookupInBuckets(tag);
            if (entry != nullptr)
                vr = entry->getVR();
            return entry;
        }
        if (slots == nullptr)
            return nullptr;
        const Uint32 key = tag.key();
        for (Uint32 at = firstSlot(key);; at = (at + 1) & slotMask) {
            const IndexSlot& slot = slots[at];
            if (slot.entry == nullptr)
                return nullptr;
            if (slot.key == key) {
                vr = slot.vr;
                return slot.entry;
            }
        }
    }
    void clear();

    Uint32 size() const { return entryCount; }
    Uint32 getBucketCount() const { return bucketCount; }
    Uint32 getLowestBucket() const { return lowestBucket; }
    Uint32 getHighestBucket() const { return highestBucket; }
    // The bucket a tag belongs in.
    Uint32 bucketIndex(const DcmTagId& tag) const;

private:
    DcmDictionaryHashTable(const DcmDictionaryHashTable&);
    DcmDictionaryHashTable& operator=(const DcmDictionaryHashTable&);

    struct IndexSlot
    {
        Uint32 key;
        DcmValueRepresentation vr;       // the entry's
        const DcmDictionaryEntry* entry; // null: the slot is free
    };
    // Puts or replaces the entry in the index; false when the index cannot
    // grow (look-ups then search the buckets).
    bool addToIndex(const DcmDictionaryEntry* entry);
    // Multiplicative hashing: the product's top bits depend on every bit of
    // the key, so that the same element number in groups 0008, 0018, 0028
    // ... does not fall on one run of slots.
    Uint32 firstSlot(Uint32 key) const { return (key * 0x9E3779B1u) >> slotShift; }
    // The bucket search, for a table whose index could not be had.
    const DcmDictionaryEntry* lookupInBuckets(const DcmTagId& tag) const;

    DcmDictionaryEntryList** buckets;
    Uint32 bucketCount;
    Uint32 lowestBucket;
    Uint32 highestBucket;
    Uint32 entryCount;

    IndexSlot* slots;
    Uint32 slotMask;  // slot count minus one, a power of two
    Uint32 slotShift; // 32 minus the bits of the slot count
    bool indexComplete;
};

#endif
