/*
 * Stores dictionary entries by tag in buckets that own them and in a probed index that only points
 * at them. put picks the bucket through bucketIndex, keeps its list sorted and then enters the
 * entry in the index. The header's lookup asks the index and turns to lookupInBuckets once the
 * index has been given up. Both structures must change together, because replacing an entry
 * deletes it while its index slot still points at it. An entry is filed under its lower tag alone,
 * so the upper bounds of a range play no part here.
 */
#include "datamodel/DcmDictionaryHashTable.h"

#include <cmath>
#include <new>

namespace {

// low and high are fractions of the bucket count; a share includes the bucket at low and ends
// before the one at high.
struct GroupShare
{
    Uint16 group;
    double low;
    double high;
};

// The share of the buckets that each well-populated group of the standard
// gets; each group's share starts where the previous one ends.
const GroupShare groupShares[] = {
    {0x0000, 0, 0.0346608}, {0x0002, 0.0346608, 0.0420354}, {0x0004, 0.0420354, 0.0560472},
    {0x0008, 0.0560472, 0.129056}, {0x0010, 0.129056, 0.153392}, {0x0018, 0.153392, 0.337021},
    {0x0020, 0.337021, 0.376844}, {0x0028, 0.376844, 0.463127}, {0x0032, 0.463127, 0.482301},
    {0x0038, 0.482301, 0.498525}, {0x0040, 0.498525, 0.567847}, {0x0041, 0.567847, 0.590708},
    {0x0050, 0.590708, 0.596608}, {0x0054, 0.596608, 0.65413}, {0x0088, 0.65413, 0.660029},
    {0x1000, 0.660029, 0.665192}, {0x1010, 0.665192, 0.666667}, {0x2000, 0.666667, 0.672566},
    {0x2010, 0.672566, 0.684366}, {0x2020, 0.684366, 0.690265}, {0x2030, 0.690265, 0.692478},
    {0x2040, 0.692478, 0.699115}, {0x2050, 0.699115, 0.701327}, {0x2100, 0.701327, 0.70944},
    {0x2110, 0.70944, 0.713127}, {0x2120, 0.713127, 0.716077}, {0x2130, 0.716077, 0.722714},
    {0x3002, 0.722714, 0.735251}, {0x3004, 0.735251, 0.751475}, {0x3006, 0.751475, 0.783923},
    {0x300a, 0.783923, 0.949115}, {0x300c, 0.949115, 0.967552}, {0x300e, 0.967552, 0.970501},
    {0x4000, 0.970501, 0.972714}, {0x4008, 0.972714, 0.993363}, {0x7fe0, 0.993363, 0.99705},
    {0xfffc, 0.99705, 0.997788}, {0xfffe, 0.997788, 1.0},
};

const int groupShareCount = sizeof(groupShares) / sizeof(groupShares[0]);

} // namespace

// There are at least two buckets because bucketIndex takes a remainder by bucketCount - 1. A
// slotShift of 32 goes with an index that has no slots; firstSlot must not run then, since
// shifting a 32-bit number by 32 is undefined.
DcmDictionaryHashTable::DcmDictionaryHashTable(Uint32 count)
    : buckets(nullptr), bucketCount(count < 2 ? 2 : count),
      lowestBucket(0), highestBucket(0), entryCount(0), slots(nullptr), slotMask(0), slotShift(32), indexComplete(true)
{
    buckets = new (std::nothrow) DcmDictionaryEntryList*[bucketCount]();
    if (buckets == nullptr)
        bucketCount = 0;
    lowestBucket = bucketCount == 0 ? 0 : bucketCount - 1;
}

DcmDictionaryHashTable::~DcmDictionaryHashTable()
{
    clear();
    delete[] buckets;
    delete[] slots;
}

void DcmDictionaryHashTable::clear()
{
    for (Uint32 i = 0; i < bucketCount; ++i) {
        delete buckets[i];
        buckets[i] = nullptr;
    }
    entryCount = 0;
    // Lowest above highest marks an empty table, so the first put sets both.
    lowestBucket = bucketCount == 0 ? 0 : bucketCount - 1;
    highestBucket = 0;
    delete[] slots;
    slots = nullptr;
    slotMask = 0;
    slotShift = 32;
    indexComplete = true;
}

bool DcmDictionaryHashTable::addToIndex(const DcmDictionaryEntry* entry)
{
    const Uint32 key = entry->getKey().key();
    // At most half full, so that a probe sequence stays short.
    const Uint32 wanted = (entryCount + 1) * 2;
    // entryCount already includes a newly inserted entry, so the 512th asks for 1026 slots and a
    // table of 1024 grows to 2048.
    if (slots == nullptr || wanted > slotMask + 1) {
        Uint32 size = slots == nullptr ? 1024 : (slotMask + 1) * 2;
        while (size < wanted)
            size *= 2;
        IndexSlot* larger = new (std::nothrow) IndexSlot[size]();
        if (larger == nullptr)
            return false;
        IndexSlot* old = slots;
        const Uint32 oldSize = (old == nullptr) ? 0 : slotMask + 1;
        slots = larger;
        slotMask = size - 1;
        // 1024 slots halve to 1 in ten steps, which gives a shift of 22, so firstSlot keeps the
        // top ten bits of the product.
        slotShift = 32;
        for (Uint32 n = size; n > 1; n >>= 1)
            --slotShift;
        // A key's first slot depends on slotShift, so the old entries are placed afresh. Their
        // keys are distinct, so looking for a free slot is enough.
        for (Uint32 i = 0; i < oldSize; ++i) {
            if (old[i].entry == nullptr)
                continue;
            Uint32 at = firstSlot(old[i].key);
            while (slots[at].entry != nullptr)
                at = (at + 1) & slotMask;
            slots[at] = old[i];
        }
        delete[] old;
    }
    Uint32 at = firstSlot(key);
    // Stops at the key's own slot or at a free one, which exists because the table is at most half
    // full.
    while (slots[at].entry != nullptr && slots[at].key != key)
        at = (at + 1) & slotMask;
    slots[at].key = key;
    slots[at].vr = entry->getVR();
    slots[at].entry = entry;
    return true;
}

Uint32 DcmDictionaryHashTable::bucketIndex(const DcmTagId& tag) const
{
    const Uint16 g = tag.getGroup();
    for (int i = 0; i < groupShareCount; ++i) {
        if (groupShares[i].group != g)
            continue;
        // With 2047 buckets group 0010 gets 264 up to but not including 313, which is 49 buckets.
        // Tag (0010,0010) has hashKey 1048592, remainder 41, and lands in bucket 305.
        const Uint32 low = static_cast<Uint32>(std::floor(bucketCount * groupShares[i].low));
        const Uint32 high = (groupShares[i].high >= 1.0)
            ? bucketCount
            : static_cast<Uint32>(std::floor(bucketCount * groupShares[i].high));
        // In a small table a share can round down to nothing; its group then uses the single
        // bucket at low.
        if (high <= low)
            return low;
        const Uint32 hashKey = (static_cast<Uint32>(g & 0x7FFF) << 16) | tag.getElement();
        return low + hashKey % (high - low);
    }
    return tag.key() % (bucketCount - 1);
}

void DcmDictionaryHashTable::put(DcmDictionaryEntry* entry)
{
    if (entry == nullptr)
        return;
    if (bucketCount == 0) {
        delete entry;
        return;
    }
    const Uint32 index = bucketIndex(entry->getKey());
    if (buckets[index] == nullptr) {
        buckets[index] = new (std::nothrow) DcmDictionaryEntryList;
        if (buckets[index] == nullptr) {
            delete entry;
            return;
        }
    }
    DcmDictionaryEntryList& list = *buckets[index];
    const Uint32 key = entry->getKey().key();

    DcmDictionaryEntryList::iterator it = list.begin();
    while (it != list.end() && (*it)->getKey().key() < key)
        ++it;
    if (it != list.end() && (*it)->getKey().key() == key) {
        // The count stays as it is. The index slot of this key still holds the deleted pointer
        // until the index step below overwrites or drops it.
        delete *it;
        *it = entry;
    } else {
        // On failure insertEntry has already deleted the entry, so it must reach neither the count
        // nor the index.
        if (!list.insertEntry(it, entry))
            return;
        ++entryCount;
    }
    // An index lacking one entry would report that tag as absent, so it is dropped whole and stays
    // off until clear.
    if (indexComplete && !addToIndex(entry)) {
        // Without room for the index every look-up searches the buckets.
        delete[] slots;
        slots = nullptr;
        slotMask = 0;
        slotShift = 32;
        indexComplete = false;
    }
    if (index < lowestBucket)
        lowestBucket = index;
    if (index > highestBucket)
        highestBucket = index;
}

const DcmDictionaryEntry* DcmDictionaryHashTable::lookupInBuckets(const DcmTagId& tag) const
{
    if (bucketCount == 0)
        return nullptr;
    const DcmDictionaryEntryList* list = buckets[bucketIndex(tag)];
    if (list == nullptr)
        return nullptr;
    const Uint32 key = tag.key();
    for (DcmDictionaryEntryList::iterator it = list->begin(); it != list->end(); ++it) {
        const Uint32 entryKey = (*it)->getKey().key();
        if (entryKey == key)
            return *it;
        // The list ascends, so a larger key means the tag is absent.
        if (entryKey > key)
            break;
    }
    return nullptr;
}
