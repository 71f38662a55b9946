#ifndef DATAMODEL_DCMDATADICTIONARY_H
#define DATAMODEL_DCMDATADICTIONARY_H

#include "datamodel/DcmDictionaryEntry.h"
#include "datamodel/DcmDictionaryHashTable.h"
#include "datamodel/DcmTag.h"
#include "foundation/FndTypes.h"

// Maps a tag number to its VR, name, value multiplicity and edition.  Filled
// at start-up from the built-in table and the files named by "DCMDICTPATH",
// then only read.
class DcmDataDictionary
{
public:
    DcmDataDictionary(bool loadBuiltin, bool loadExternal);
    ~DcmDataDictionary();

    // Takes ownership: single tags go into the hash table, ranges into the
    // repeating-tag list, more specific ranges in front of those that hold
    // them.
    void addEntry(DcmDictionaryEntry* entry);
    const DcmDictionaryEntry* findEntry(const DcmTagId& tag) const
    {
        const DcmDictionaryEntry* entry = hashTable.lookup(tag);
        return entry != nullptr ? entry : findRepeatingEntry(tag);
    }
    // The same, with the entry's VR into vr when there is an entry.
    const DcmDictionaryEntry* findEntry(const DcmTagId& tag, DcmValueRepresentation& vr) const
    {
        const DcmDictionaryEntry* entry = hashTable.lookup(tag, vr);
        if (entry != nullptr)
            return entry;
        entry = findRepeatingEntry(tag);
        if (entry != nullptr)
            vr = entry->getVR();
        return entry;
    }

    // One dictionary text file; true when it was read without a bad line.
    bool loadDictionary(const char* fileName, bool errorIfAbsent);
    // The files named by "DCMDICTPATH" (or the default list); true when every
    // file loaded.
    bool loadExternalDictionaries();
    void loadBuiltinDictionary();

    bool isLoaded() const { return loaded; }
    void clear();

    Uint32 numberOfNormalTagEntries() const { return hashTable.size(); }
    Uint32 numberOfRepeatingTagEntries() const { return repeatingList.size(); }
    Uint32 numberOfEntries() const { return numberOfNormalTagEntries() + numberOfRepeatingTagEntries(); }
    int numberOfSkeletonEntries() const { return skeletonCount; }
    // The repeating-tag entries in search order.
    const DcmDictionaryEntryList& getRepeatingList() const { return repeatingList; }

private:
    DcmDataDictionary(const DcmDataDictionary&);
    DcmDataDictionary& operator=(const DcmDataDictionary&);

    void addSkeletonEntries();
    // The first repeating entry whose ranges hold the tag, or null.
    const DcmDictionaryEntry* findRepeatingEntry(const DcmTagId& tag) const;
    // Whether a repeating entry reaching past element 00ff covers the group.
    bool groupHasWideRange(Uint16 group) const
    {
        return (wideRangeGroups[group >> 3] & (1u << (group & 7))) != 0;
    }

    DcmDictionaryHashTable hashTable;
    DcmDictionaryEntryList repeatingList;
    // One bit per group: set where a repeating entry whose element range
    // reaches past 00ff covers the group.  Every other repeating entry
    // (group lengths, private creators) lies at or below element 00ff, so
    // a tag beyond it in an unmarked group is known to be in no range
    // without a walk of the list: tags the dictionary does not know are
    // frequent (private attributes, the look-ahead at a syntax).
    int skeletonCount;
    bool loaded;
    Uint8 wideRangeGroups[65536 / 8];
};

// The process-wide dictionary, built on the first call.  Code that may run
// during static initialisation (DcmTag among it) reaches it only through this
// accessor.
DcmDataDictionary& dcmGetGlobalDictionary();

// The same dictionary, bound (and so built) before main runs.
extern DcmDataDictionary& dcmGlobalDictionary;

#endif
