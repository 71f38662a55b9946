/*
 * Handles ownership and matching for dictionary entries. An entry either copies its name and
 * version strings or borrows the caller's, and its destructor frees only the copies. A tag matches
 * when its group and its element each pass admits with their own bounds and restriction. The list
 * deletes the entries it links, so the caller must not touch an entry after insertEntry returns
 * false.
 */
#include "datamodel/DcmDictionaryEntry.h"

#include <cstring>
#include <new>

char* dcmDuplicateString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new (std::nothrow) char[n + 1];
    if (copy != nullptr)
        std::memcpy(copy, text, n + 1);
    return copy;
}

// With owns false the caller's pointers are kept, so the texts must outlive the entry. With owns
// true a failed copy leaves that string null.
DcmDictionaryEntry::DcmDictionaryEntry(Uint16 g, Uint16 e, Uint16 ug, Uint16 ue,
                                       const DcmValueRepresentation& aVR, const char* aName,
                                       int min, int max, const char* version, bool owns)
    : group(g), element(e), upperGroup(ug), upperElement(ue), vr(aVR),
      name(owns ? dcmDuplicateString(aName) : aName), vmMin(min), vmMax(max),
      standardVersion(owns ? dcmDuplicateString(version) : version), ownsStrings(owns),
      groupRestriction(DR_Unspecified), elementRestriction(DR_Unspecified)
{
}

DcmDictionaryEntry::~DcmDictionaryEntry()
{
    if (ownsStrings) {
        delete[] name;
        delete[] standardVersion;
    }
}

namespace {

bool admits(Uint16 value, Uint16 low, Uint16 high, DcmDictRangeRestriction restriction)
{
    if (value < low || value > high)
        return false;
    // The bounds are inclusive: 0x6000 to 0x60ff with DR_Even admits 0x6002 and rejects 0x6001.
    if (restriction == DR_Even)
        return (value & 1) == 0;
    if (restriction == DR_Odd)
        return (value & 1) == 1;
    return true;
}

} // namespace

bool DcmDictionaryEntry::contains(const DcmTagId& tag) const
{
    return admits(tag.getGroup(), group, upperGroup, groupRestriction)
        && admits(tag.getElement(), element, upperElement, elementRestriction);
}

bool DcmDictionaryEntry::isSubsetOf(const DcmDictionaryEntry& o) const
{
    return group >= o.group && upperGroup <= o.upperGroup
        && element >= o.element && upperElement <= o.upperElement;
}

bool DcmDictionaryEntry::hasSameRange(const DcmDictionaryEntry& o) const
{
    return group == o.group && upperGroup == o.upperGroup
        && element == o.element && upperElement == o.upperElement
        && groupRestriction == o.groupRestriction && elementRestriction == o.elementRestriction;
}

DcmDictionaryEntryList::~DcmDictionaryEntryList()
{
    clearEntries();
}

void DcmDictionaryEntryList::clearEntries()
{
    for (iterator it = begin(); it != end(); ++it)
        delete *it;
    clear();
}

bool DcmDictionaryEntryList::insertEntry(iterator pos, DcmDictionaryEntry* entry)
{
    const Uint32 before = size();
    insert(pos, entry);
    // An unchanged size is the sign that insert made no link.
    if (size() == before) {
        delete entry;
        return false;
    }
    return true;
}
