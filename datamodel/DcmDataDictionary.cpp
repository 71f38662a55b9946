/*
 * Builds the tag dictionary and answers the lookups that the hash table cannot. Entries come first
 * from a small skeleton, then from the built-in table, then from text files, whose lines are split
 * at tabs, parsed field by field and turned into entries. Whatever the source, addEntry takes them
 * in: single tags go to the hash table and ranges to an ordered list, together with a bitmap of
 * groups that lets findRepeatingEntry answer early. The order of loading matters, because a later
 * range entry replaces an earlier one with the same range.
 */
#include "datamodel/DcmDataDictionary.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "datamodel/DcmDictionaryBuiltin.h"

namespace {

const char* const DictionaryPathVariable = "DCMDICTPATH";
// Used when the variable is unset or empty; like the variable's value, it is a list separated by
// semicolons.
const char* const DefaultDictionaryPath = "dicom.dic;\\dicom.dic;C:\\usr\\local\\dicom\\lib\\dicom.dic";
const char* const DefaultVersion = "DICOM";

// Longest line read at once; a longer line is read in pieces of this size.
const int MaxLineLength = 2047;
// Longest group or element part of a tag field.
const size_t MaxTagPartLength = 63;
// One more than the five fields a line may have, so that a full array means too many.
const int MaxFields = 6;

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A run of hexadecimal digits at text[pos] with a value that fits a tag
// number; pos moves past it.
bool parseHex(const std::string& text, size_t& pos, Uint16& value)
{
    if (pos >= text.size() || !isHexDigit(text[pos]))
        return false;
    unsigned long v = 0;
    while (pos < text.size() && isHexDigit(text[pos])) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
        v = v * 16 + static_cast<unsigned long>(isDecimalDigit(c) ? c - '0' : c - 'a' + 10);
        // Tested after each digit, so v cannot overflow however long the run is. Leading zeros do
        // no harm: 00010 gives 0x10, while 10000 is refused.
        if (v > 0xFFFF)
            return false;
        ++pos;
    }
    value = static_cast<Uint16>(v);
    return true;
}

// One part of a tag field: "lo-r-hi" (r the restrictor letter), "lo-hi"
// (a range of even numbers) or a single number.
bool parseTagPart(const std::string& part, Uint16& low, Uint16& high,
                  DcmDictRangeRestriction& restriction)
{
    size_t pos = 0;
    if (!parseHex(part, pos, low))
        return false;
    if (pos == part.size()) {
        high = low;
        restriction = DR_Unspecified;
        return true;
    }
    if (part[pos] != '-')
        return false;
    ++pos;
    // A dash right after the next character means a restrictor letter, as the o in 6000-o-60ff.
    // Without that dash the rest is the upper bound, so in 0-e the e is the number 14 and not a
    // restrictor.
    if (pos + 1 < part.size() && part[pos + 1] == '-') {
        const char letter = part[pos];
        switch (letter) {
        case 'E':
        case 'e':
            restriction = DR_Even;
            break;
        case 'O':
        case 'o':
            restriction = DR_Odd;
            break;
        case 'U':
        case 'u':
            restriction = DR_Unspecified;
            break;
        default:
            std::cerr << "unknown range restrictor: " << letter << std::endl;
            return false;
        }
        pos += 2;
    } else {
        restriction = DR_Even;
    }
    if (!parseHex(part, pos, high) || pos != part.size())
        return false;
    return low <= high;
}

// Splits the field at its first comma and parses each half. The bounds are set only when both
// halves are good, but a restriction may already have changed when the answer is false.
bool parseTagField(const std::string& field, DcmTagId& lower, DcmTagId& upper,
                   DcmDictRangeRestriction& groupRestriction,
                   DcmDictRangeRestriction& elementRestriction)
{
    if (field.size() < 2 || field.front() != '(' || field.back() != ')')
        return false;
    const size_t comma = field.find(',');
    if (comma == std::string::npos)
        return false;
    // The field starts and ends with a parenthesis, so the comma lies between them and neither
    // length can go below zero. A field of (,) gives two empty parts, which parseHex refuses.
    const std::string groupPart = field.substr(1, comma - 1);
    const std::string elementPart = field.substr(comma + 1, field.size() - comma - 2);
    if (groupPart.size() > MaxTagPartLength || elementPart.size() > MaxTagPartLength)
        return false;

    Uint16 gLow = 0, gHigh = 0, eLow = 0, eHigh = 0;
    if (!parseTagPart(groupPart, gLow, gHigh, groupRestriction))
        return false;
    if (!parseTagPart(elementPart, eLow, eHigh, elementRestriction))
        return false;
    lower = DcmTagId(gLow, eLow);
    upper = DcmTagId(gHigh, eHigh);
    return true;
}

// A decimal count of at most five digits at text[pos].
bool parseCount(const std::string& text, size_t& pos, int& value)
{
    if (pos >= text.size() || !isDecimalDigit(text[pos]))
        return false;
    long v = 0;
    while (pos < text.size() && isDecimalDigit(text[pos])) {
        v = v * 10 + (text[pos] - '0');
        if (v > 99999)
            return false;
        ++pos;
    }
    value = static_cast<int>(v);
    return true;
}

bool isUnbounded(char c)
{
    return c == 'n' || c == 'N';
}

// "1", "1-3", "1-n", "2n", "2-2n" (2 to unbounded) or "n" (1 to unbounded).
bool parseVMField(const std::string& field, int& vmMin, int& vmMax)
{
    if (field.size() == 1 && isUnbounded(field[0])) {
        vmMin = 1;
        // An upper count of -1 stands for unbounded.
        vmMax = -1;
        return true;
    }
    size_t pos = 0;
    int first = 0;
    if (!parseCount(field, pos, first))
        return false;
    if (pos == field.size()) {
        vmMin = vmMax = first;
        return true;
    }
    if (isUnbounded(field[pos]) && pos + 1 == field.size()) {
        vmMin = first;
        vmMax = -1;
        return true;
    }
    if (field[pos] != '-')
        return false;
    ++pos;
    if (pos + 1 == field.size() && isUnbounded(field[pos])) {
        vmMin = first;
        vmMax = -1;
        return true;
    }
    int second = 0;
    if (!parseCount(field, pos, second))
        return false;
    if (pos == field.size()) {
        vmMin = first;
        vmMax = second;
        return true;
    }
    // As in 2-2n: the second count is parsed but not kept, so the result is 2 to unbounded.
    if (pos + 1 == field.size() && isUnbounded(field[pos])) {
        vmMin = first;
        vmMax = -1;
        return true;
    }
    return false;
}

// Removes blanks inside the text too, so a name written as two words becomes one.
std::string withoutBlanks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!isBlank(c))
            out += c;
    return out;
}

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The problem text ends in an open "(line ", which the number and the closing parenthesis here
// complete.
void reportLine(const char* fileName, const char* problem, int lineNumber, const std::string& field)
{
    std::cerr << "DcmDataDictionary: " << fileName << ": " << problem << lineNumber
              << "): " << field << std::endl;
}

} // namespace

DcmDataDictionary::DcmDataDictionary(bool loadBuiltin, bool loadExternal)
    : hashTable(DcmDictionaryHashTable::DefaultBucketCount), repeatingList(),
      skeletonCount(0), loaded(false), wideRangeGroups()
{
    addSkeletonEntries();
    skeletonCount = static_cast<int>(numberOfEntries());
    if (loadBuiltin) {
        loadBuiltinDictionary();
        const int added = static_cast<int>(numberOfEntries()) - skeletonCount;
        loaded = added > skeletonCount;
    }
    if (loadExternal && loadExternalDictionaries())
        loaded = true;
}

DcmDataDictionary::~DcmDataDictionary()
{
    clear();
}

void DcmDataDictionary::clear()
{
    hashTable.clear();
    repeatingList.clearEntries();
    // The bits describe repeatingList, so they are emptied along with it; entries added later set
    // theirs again.
    std::memset(wideRangeGroups, 0, sizeof(wideRangeGroups));
}

// The two group length entries cover groups 0000 to ffff and so land in the repeating list; the
// item and delimiter tags are single and go to the hash table. A failed allocation yields null,
// which addEntry ignores.
void DcmDataDictionary::addSkeletonEntries()
{
    // Enough to read any data set structurally when nothing else is loaded.
    addEntry(new (std::nothrow) DcmDictionaryEntry(0x0000, 0x0000, 0xFFFF, 0x0000,
        DcmValueRepresentation(EVR_UL), "GenericGroupLength", 1, 1, "GENERIC", false));
    addEntry(new (std::nothrow) DcmDictionaryEntry(0x0000, 0x0001, 0xFFFF, 0x0001,
        DcmValueRepresentation(EVR_UL), "GenericGroupLengthToEnd", 1, 1, "GENERIC", false));
    addEntry(new (std::nothrow) DcmDictionaryEntry(0xFFFE, 0xE000, 0xFFFE, 0xE000,
        DcmValueRepresentation(EVR_na), "Item", 1, 1, "DICOM3", false));
    addEntry(new (std::nothrow) DcmDictionaryEntry(0xFFFE, 0xE00D, 0xFFFE, 0xE00D,
        DcmValueRepresentation(EVR_na), "ItemDelimitationItem", 1, 1, "DICOM3", false));
    addEntry(new (std::nothrow) DcmDictionaryEntry(0xFFFE, 0xE0DD, 0xFFFE, 0xE0DD,
        DcmValueRepresentation(EVR_na), "SequenceDelimitationItem", 1, 1, "DICOM3", false));
}

void DcmDataDictionary::loadBuiltinDictionary()
{
    for (Uint32 i = 0; i < dcmBuiltinDictionaryCount; ++i) {
        const DcmDictionaryBuiltinRow& row = dcmBuiltinDictionary[i];
        DcmDictionaryEntry* entry = new (std::nothrow) DcmDictionaryEntry(
            row.group, row.element, row.upperGroup, row.upperElement,
            DcmValueRepresentation(row.vr), row.name, row.vmMin, row.vmMax,
            row.standardVersion, false);
        if (entry == nullptr)
            continue;
        entry->setGroupRestriction(row.groupRestriction);
        entry->setElementRestriction(row.elementRestriction);
        addEntry(entry);
    }
}

void DcmDataDictionary::addEntry(DcmDictionaryEntry* entry)
{
    if (entry == nullptr)
        return;
    if (!entry->isRepeating()) {
        hashTable.put(entry);
        return;
    }
    if (entry->getUpperElement() > 0x00FF) {
        // The counter is wider than a group number because a 16-bit one would wrap after 0xFFFF
        // and never end the loop for a range reaching that far. Group 0x6002 sets bit 2 of byte
        // 0xC00.
        for (Uint32 g = entry->getGroup(); g <= entry->getUpperGroup(); ++g)
            wideRangeGroups[g >> 3] = static_cast<Uint8>(wideRangeGroups[g >> 3] | (1u << (g & 7)));
    }
    // The new range goes in front of the first entry that holds it, so a search from the front
    // meets the narrower one first; with no such entry it goes to the end.
    for (DcmDictionaryEntryList::iterator it = repeatingList.begin(); it != repeatingList.end(); ++it) {
        if (entry->hasSameRange(**it)) {
            // The later definition takes the place of the old one, which is deleted, so pointers
            // to it from earlier lookups are no longer valid.
            delete *it;
            *it = entry;
            return;
        }
        if (entry->isSubsetOf(**it)) {
            repeatingList.insertEntry(it, entry);
            return;
        }
    }
    repeatingList.insertEntry(repeatingList.end(), entry);
}

const DcmDictionaryEntry* DcmDataDictionary::findRepeatingEntry(const DcmTagId& tag) const
{
    // Past element 00ff the bitmap can rule out a match without a walk of the list. At or below it
    // the bitmap says nothing, so the list must be searched.
    if (tag.getElement() > 0x00FF && !groupHasWideRange(tag.getGroup()))
        return nullptr;
    for (DcmDictionaryEntryList::iterator it = repeatingList.begin(); it != repeatingList.end(); ++it) {
        if ((*it)->contains(tag))
            return *it;
    }
    return nullptr;
}

// Bad lines are reported and skipped while the rest are still read, so false does not mean that
// nothing was added: entries from good lines stay.
bool DcmDataDictionary::loadDictionary(const char* fileName, bool errorIfAbsent)
{
    if (fileName == nullptr)
        return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "r"));
    if (!file) {
        if (errorIfAbsent)
            std::cerr << "DcmDataDictionary: " << "cannot open: " << fileName << std::endl;
        return false;
    }

    bool allGood = true;
    int lineNumber = 0;
    char buffer[MaxLineLength + 1];
    while (std::fgets(buffer, sizeof(buffer), file.get()) != nullptr) {
        // Counts reads rather than true lines, so a line longer than the buffer raises it more
        // than once.
        ++lineNumber;
        std::string line(buffer);
        // Trailing tabs go here too, before the split, so they cannot count as empty fields.
        while (!line.empty() && isBlank(line.back()))
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t\r\n\f\v");
        if (first == std::string::npos || line[first] == '#')
            continue;

        std::string fields[MaxFields];
        int fieldCount = 0;
        size_t start = 0;
        while (fieldCount < MaxFields) {
            const size_t tab = (fieldCount == MaxFields - 1) ? std::string::npos : line.find('\t', start);
            fields[fieldCount++] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        for (int i = 0; i < fieldCount; ++i)
            fields[i] = withoutBlanks(fields[i]);

        if (fieldCount == MaxFields) {
            reportLine(fileName, "too many fields (line ", lineNumber, "");
            allGood = false;
            continue;
        }
        if (fieldCount < 3) {
            reportLine(fileName, "too few fields (line ", lineNumber, fileName);
            allGood = false;
            continue;
        }

        bool lineGood = true;
        const char* version = DefaultVersion;
        if (fieldCount == 5)
            version = fields[4].c_str();
        // These values stand when the line has only three fields, giving a multiplicity of 1.
        int vmMin = 1;
        int vmMax = 1;
        if (fieldCount >= 4 && !parseVMField(fields[3], vmMin, vmMax)) {
            reportLine(fileName, "bad VM field (line ", lineNumber, fields[3]);
            lineGood = false;
        }
        DcmTagId lower, upper;
        DcmDictRangeRestriction groupRestriction = DR_Unspecified;
        DcmDictRangeRestriction elementRestriction = DR_Unspecified;
        if (!parseTagField(fields[0], lower, upper, groupRestriction, elementRestriction)) {
            reportLine(fileName, "bad Tag field (line ", lineNumber, fields[0]);
            lineGood = false;
        }
        DcmValueRepresentation vr;
        vr.setFromName(fields[1].c_str());
        if (vr.getCode() == EVR_UNKNOWN) {
            reportLine(fileName, "bad VR field (line ", lineNumber, fields[1]);
            lineGood = false;
        }
        // Decided only after the VM, tag and VR fields have all been checked, so one pass reports
        // each of them that is bad.
        if (!lineGood) {
            allGood = false;
            continue;
        }

        DcmDictionaryEntry* entry = new (std::nothrow) DcmDictionaryEntry(
            lower.getGroup(), lower.getElement(), upper.getGroup(), upper.getElement(),
            vr, fields[2].c_str(), vmMin, vmMax, version, true);
        if (entry == nullptr) {
            allGood = false;
            continue;
        }
        entry->setGroupRestriction(groupRestriction);
        entry->setElementRestriction(elementRestriction);
        addEntry(entry);
    }
    return allGood;
}

bool DcmDataDictionary::loadExternalDictionaries()
{
    const char* value = std::getenv(DictionaryPathVariable);
    bool errorIfAbsent = true;
    // An empty value counts as unset. The absence of a file named by the variable is reported; an
    // absent default file is passed over without a message, though it still makes the result
    // false.
    if (value == nullptr || value[0] == '\0') {
        value = DefaultDictionaryPath;
        errorIfAbsent = false;
    }

    const std::string path(value);
    bool allLoaded = true;
    size_t start = 0;
    while (true) {
        const size_t sep = path.find(';', start);
        const std::string part = path.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        // Empty parts, as from a doubled or trailing semicolon, are skipped. A failing file does
        // not stop the later ones from loading.
        if (!part.empty() && !loadDictionary(part.c_str(), errorIfAbsent))
            allLoaded = false;
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    return allLoaded;
}

DcmDataDictionary& dcmGetGlobalDictionary()
{
    // A local static is built on the first call, so the dictionary is ready whichever translation
    // unit's initialisation asks for it first.
    static DcmDataDictionary dictionary(true, true);
    return dictionary;
}

DcmDataDictionary& dcmGlobalDictionary = dcmGetGlobalDictionary();
