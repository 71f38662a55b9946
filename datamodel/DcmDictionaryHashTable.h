#ifndef DATAMODEL_DCMDICTIONARYHASHTABLE_H
#define DATAMODEL_DCMDICTIONARYHASHTABLE_H

#include "datamodel/DcmDictionaryEntry.h"
#include "foundation/FndTypes.h"

// The single-tag entries of the dictionary.  Every tag construction looks a
// tag up here, so each group of the standard has a fixed share of the
// buckets, roughly by its number of attributes, and each bucket list is kept
// in ascending tag order so that a search stops at the first larger key.
class DcmDictionaryHashTable
{
public:
    static const Uint32 DefaultBucketCount = 2047;

    explicit DcmDictionaryHashTable(Uint32 bucketCount = DefaultBucketCount);
    ~DcmDictionaryHashTable();

    // Takes ownership; an entry with an equal tag is replaced and deleted.
    void put(DcmDictionaryEntry* entry);
    const DcmDictionaryEntry* lookup(const DcmTagId& tag) const;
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

    DcmDictionaryEntryList** buckets;
    Uint32 bucketCount;
    Uint32 lowestBucket;
    Uint32 highestBucket;
    Uint32 entryCount;
};

#endif
