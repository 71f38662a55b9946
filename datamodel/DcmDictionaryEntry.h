#ifndef DATAMODEL_DCMDICTIONARYENTRY_H
#define DATAMODEL_DCMDICTIONARYENTRY_H

#include "datamodel/DcmTag.h"
#include "datamodel/DcmVR.h"
#include "foundation/FndList.h"
#include "foundation/FndTypes.h"

// Which numbers of a range an entry admits.
enum DcmDictRangeRestriction : int
{
    DR_Unspecified = 0,
    DR_Odd = 1,
    DR_Even = 2
};

// A copy of text in new[] storage; null stays null, and so does a copy that
// cannot be had.
char* dcmDuplicateString(const char* text);

// One attribute of the data dictionary: a single tag, or a range of groups or
// elements or both for the repeating attributes (curves, overlays, private
// creators, group lengths).
class DcmDictionaryEntry
{
public:
    DcmDictionaryEntry(Uint16 group, Uint16 element, Uint16 upperGroup, Uint16 upperElement,
                       const DcmValueRepresentation& vr, const char* name, int vmMin, int vmMax,
                       const char* standardVersion, bool ownsStrings);
    ~DcmDictionaryEntry();

    Uint16 getGroup() const { return group; }
    Uint16 getElement() const { return element; }
    Uint16 getUpperGroup() const { return upperGroup; }
    Uint16 getUpperElement() const { return upperElement; }
    DcmTagId getKey() const { return DcmTagId(group, element); }
    DcmTagId getUpperKey() const { return DcmTagId(upperGroup, upperElement); }
    const DcmValueRepresentation& getVR() const { return vr; }
    DcmVRCode getEVR() const { return vr.getCode(); }
    const char* getTagName() const { return name; }
    int getVMMin() const { return vmMin; }
    int getVMMax() const { return vmMax; } // -1: unbounded
    const char* getStandardVersion() const { return standardVersion; }
    DcmDictRangeRestriction getGroupRestriction() const { return groupRestriction; }
    DcmDictRangeRestriction getElementRestriction() const { return elementRestriction; }
    void setGroupRestriction(DcmDictRangeRestriction r) { groupRestriction = r; }
    void setElementRestriction(DcmDictRangeRestriction r) { elementRestriction = r; }

    // A range in the group or the element or both.
    bool isRepeating() const { return group != upperGroup || element != upperElement; }
    // The number lies in the ranges and satisfies the restrictions.
    bool contains(const DcmTagId& tag) const;
    // Both ranges lie within those of other (restrictions not compared).
    bool isSubsetOf(const DcmDictionaryEntry& other) const;
    // Same four bounds and the same two restrictions.
    bool hasSameRange(const DcmDictionaryEntry& other) const;

private:
    DcmDictionaryEntry(const DcmDictionaryEntry&);
    DcmDictionaryEntry& operator=(const DcmDictionaryEntry&);

    Uint16 group;
    Uint16 element;
    Uint16 upperGroup;
    Uint16 upperElement;
    DcmValueRepresentation vr;
    const char* name;
    int vmMin;
    int vmMax;
    const char* standardVersion;
    bool ownsStrings;
    DcmDictRangeRestriction groupRestriction;
    DcmDictRangeRestriction elementRestriction;
};

// A list of entries that owns them: clearing or destroying it deletes them.
class DcmDictionaryEntryList : public FndList<DcmDictionaryEntry*>
{
public:
    DcmDictionaryEntryList() {}
    ~DcmDictionaryEntryList() override;

    // Deletes every entry and unlinks it.
    void clearEntries();
    // Links entry in front of pos; false (and the entry deleted) when no link
    // can be had, so that ownership always passes.
    bool insertEntry(iterator pos, DcmDictionaryEntry* entry);
};

#endif
