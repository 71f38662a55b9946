#include "apps/ordersrv/WorklistMatching.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "apps/ordersrv/WorklistKeys.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"

namespace {

// The text without its trailing white space; a null text stays null.
struct TrimmedText
{
    explicit TrimmedText(const char* text) : present(text != nullptr)
    {
        if (text == nullptr)
            return;
        value = text;
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
            value.pop_back();
    }
    const char* get() const { return present ? value.c_str() : nullptr; }
    bool empty() const { return !present || value.empty(); }

    bool present;
    std::string value;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Glob matching without recursion: on a mismatch the last '*' takes one more
// character and the rest is tried again.  This gives the same answers as
// trying every split of the text at every '*', in time bounded by the
// product of the two lengths, so that no pattern a peer sends can hold the
// server for long.  Text and pattern are the ranges up to their ends.
bool globMatch(const char* text, const char* textEnd, const char* pattern, const char* patternEnd)
{
    const char* starPattern = nullptr; // the pattern just behind the last '*'
    const char* starText = nullptr;    // where that '*' match ends for now
    while (text != textEnd) {
        if (pattern != patternEnd && *pattern == '*') {
            while (pattern != patternEnd && *pattern == '*')
                ++pattern;
            if (pattern == patternEnd)
                return true;
            starPattern = pattern;
            starText = text;
            continue;
        }
        if (pattern != patternEnd && (*pattern == '?' || *pattern == *text)) {
            ++pattern;
            ++text;
            continue;
        }
        if (starPattern == nullptr)
            return false;
        pattern = starPattern;
        text = ++starText;
    }
    while (pattern != patternEnd && *pattern == '*')
        ++pattern;
    return pattern == patternEnd;
}

bool globMatch(const char* text, const char* pattern)
{
    return globMatch(text, text + std::strlen(text), pattern, pattern + std::strlen(pattern));
}

// The end of the text without its trailing white space: every file value
// a query is matched against passes here, so nothing is copied.
const char* trimmedEnd(const char* text)
{
    const char* end = text + std::strlen(text);
    while (end != text && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    return end;
}

typedef std::optional<std::string> (*Normalizer)(const char*);

bool rangeMatch(const char* normalised, const char* query, Normalizer normalize)
{
    if (normalised == nullptr || query == nullptr)
        return false;
    const std::string value(normalised);
    const std::string range(query);
    const size_t dash = range.find('-');
    if (dash == std::string::npos)
        return false;
    if (dash == 0) {
        const std::optional<std::string> upper = normalize(range.c_str() + 1);
        return upper && value <= *upper;
    }
    if (range.back() == '-') {
        const std::optional<std::string> lower = normalize(range.substr(0, range.size() - 1).c_str());
        return lower && value >= *lower;
    }
    const std::optional<std::string> lower = normalize(range.substr(0, dash).c_str());
    const std::optional<std::string> upper = normalize(range.substr(dash + 1).c_str());
    return lower && upper && *lower <= value && value <= *upper;
}

bool singleOrRangeMatch(const char* value, const char* query, Normalizer normalize,
                        bool (*range)(const char*, const char*))
{
    const TrimmedText v(value);
    const TrimmedText q(query);
    if (q.empty())
        return true;
    if (v.empty())
        return false;
    const std::optional<std::string> normalised = normalize(v.get());
    if (std::strchr(q.get(), '-') != nullptr)
        return range(normalised ? normalised->c_str() : nullptr, q.get());
    const std::optional<std::string> wanted = normalize(q.get());
    return normalised && wanted && *normalised == *wanted;
}

bool hasValue(DcmElement* element)
{
    return element != nullptr && element->getLength() != 0;
}

bool isSequence(DcmObject* object)
{
    return object != nullptr && object->ident() == EVR_SQ;
}

// The first item of a query sequence, which alone holds its keys; null for
// a sequence without value (no items, or a first item without elements).
DcmItem* firstQueryItem(DcmElement* q)
{
    DcmSequenceOfItems* sq = static_cast<DcmSequenceOfItems*>(q);
    if (sq->getItemCount() == 0)
        return nullptr;
    DcmItem* item = sq->getItem(0);
    if (item == nullptr || item->getElementCount() == 0)
        return nullptr;
    return item;
}

// One value or, failing that, any of its backslash-separated values
// against the pattern.
bool anyValueMatches(const char* value, const char* pattern)
{
    if (wildcardMatch(value, pattern))
        return true;
    const Uint32 count = dcmCountComponents(value);
    const char* cursor = value;
    for (Uint32 i = 0; i < count && cursor != nullptr; ++i) {
        std::unique_ptr<char[]> component(dcmNextComponent(cursor));
        if (component && wildcardMatch(component.get(), pattern))
            return true;
    }
    return false;
}

// Whether one Scheduled Procedure Step item of a file fits the query item.
// Only the eight matching keys of the item decide; a query item that holds
// none of them (only return keys) asks for every item, so such an item
// matches, as an empty key would.
bool itemMatches(DcmItem* queryItem, DcmItem* fileItem)
{
    for (DcmObject* o = queryItem->nextInContainer(nullptr); o != nullptr; o = queryItem->nextInContainer(o)) {
        DcmElement* e = static_cast<DcmElement*>(o);
        if (e->ident() == EVR_UL || !hasValue(e))
            continue;
        const DcmTagId tag = e->getTag().getTagId();
        const char* wanted = elementString(e);
        bool matches = true;
        if (tag == DCM_Modality || tag == DCM_ScheduledPerformingPhysiciansName
            || tag == DCM_ScheduledProcedureStepLocation || tag == DCM_CommentsOnTheScheduledProcedureStep)
            matches = wildcardMatch(stringOfTag(fileItem, tag), wanted);
        else if (tag == DCM_ScheduledStationAETitle || tag == DCM_ScheduledStationName)
            matches = anyValueMatches(stringOfTag(fileItem, tag), wanted);
        else if (tag == DCM_ScheduledProcedureStepStartTime)
            matches = timeMatch(stringOfTag(fileItem, tag), wanted);
        else if (tag == DCM_ScheduledProcedureStepStartDate)
            matches = dateMatch(stringOfTag(fileItem, tag), wanted);
        if (!matches)
            return false;
    }
    return true;
}

enum class SequenceOutcome
{
    NoEffect,   // the file has no such sequence
    Match,      // some items stayed
    NoMatch     // the file's sequence lost every item
};

SequenceOutcome matchSequence(DcmElement* q, DcmDataset* fileData)
{
    DcmItem* queryItem = firstQueryItem(q);
    DcmElement* found = ownElement(fileData, q->getTag().getTagId());
    if (found == nullptr)
        return SequenceOutcome::NoEffect;
    // An element of that tag that is no sequence holds no item to keep.
    if (!isSequence(found))
        return SequenceOutcome::NoMatch;
    DcmSequenceOfItems* sq = static_cast<DcmSequenceOfItems*>(found);
    const Uint32 n = sq->getItemCount();
    std::vector<int> states(n, 0);
    for (Uint32 k = 0; k < n; ++k) {
        DcmItem* item = sq->getItem(k);
        states[k] = (item != nullptr && itemMatches(queryItem, item)) ? 1 : 0;
    }
    bool kept = false;
    for (Uint32 k = n; k-- > 0;) {
        if (states[k] == 1)
            kept = true;
        else
            delete sq->remove(k);
    }
    if (sq->getItemCount() == 0)
        return SequenceOutcome::NoMatch;
    return kept ? SequenceOutcome::Match : SequenceOutcome::NoMatch;
}

// A new element of the tag (with its VR) holding text, empty for null.
DcmElement* newElement(const DcmTag& tag, const char* text)
{
    DcmElement* element = nullptr;
    if (dcmCreateElement(element, tag, 0) != DC_Normal || element == nullptr)
        return nullptr;
    if (text != nullptr && *text != '\0')
        dcmPutStringAsItStands(*element, text);
    return element;
}

void insertInto(DcmItem* container, DcmElement* element)
{
    if (element != nullptr && container->insert(element, false) != DC_Normal)
        delete element;
}

// The response item for one kept file item.
DcmItem* responseItem(DcmItem* queryItem, DcmItem* fileItem)
{
    DcmItem* item = new (std::nothrow) DcmItem;
    if (item == nullptr)
        return nullptr;
    if (queryItem == nullptr) {
        // An empty query item asks for all the file item holds.
        for (DcmObject* o = fileItem->nextInContainer(nullptr); o != nullptr; o = fileItem->nextInContainer(o)) {
            DcmElement* fe = static_cast<DcmElement*>(o);
            const bool returned = isSupportedReturnKey(fe->getTag().getTagId(), 1);
            insertInto(item, newElement(fe->getTag(), returned ? elementString(fe) : nullptr));
        }
        return item;
    }
    for (DcmObject* o = queryItem->nextInContainer(nullptr); o != nullptr; o = queryItem->nextInContainer(o)) {
        const DcmTag& tag = o->getTag();
        const bool returned = isSupportedReturnKey(tag.getTagId(), 1);
        insertInto(item, newElement(tag, returned ? stringOfTag(fileItem, tag.getTagId()) : nullptr));
    }
    return item;
}

DcmElement* responseSequence(DcmElement* q, DcmDataset* fileData)
{
    DcmElement* made = newElement(q->getTag(), nullptr);
    DcmSequenceOfItems* answer = dynamic_cast<DcmSequenceOfItems*>(made);
    if (answer == nullptr)
        return made;
    DcmElement* found = ownElement(fileData, q->getTag().getTagId());
    if (!isSequence(found))
        return made;
    DcmSequenceOfItems* fileSq = static_cast<DcmSequenceOfItems*>(found);
    DcmItem* queryItem = firstQueryItem(q);
    for (Uint32 k = 0; k < fileSq->getItemCount(); ++k) {
        DcmItem* fileItem = fileSq->getItem(k);
        DcmItem* item = fileItem == nullptr ? nullptr : responseItem(queryItem, fileItem);
        if (item != nullptr && answer->append(item) != DC_Normal)
            delete item;
    }
    return made;
}

} // namespace

bool matchWorklistFile(DcmDataset* identifiers, DcmDataset* fileData)
{
    if (identifiers == nullptr || fileData == nullptr)
        return false;
    bool match = false;
    for (DcmObject* o = identifiers->nextInContainer(nullptr); o != nullptr; o = identifiers->nextInContainer(o)) {
        DcmElement* q = static_cast<DcmElement*>(o);
        const DcmTagId tag = q->getTag().getTagId();
        if (!isSequence(q)) {
            if (!hasValue(q)) {
                match = true;
            } else if (tag == DCM_PatientsName || tag == DCM_PatientID) {
                if (!wildcardMatch(stringOfTag(fileData, tag), elementString(q)))
                    return false;
                match = true;
            }
            // Any other key with a value is returned, not matched.
            continue;
        }
        if (firstQueryItem(q) == nullptr) {
            match = true;
            continue;
        }
        switch (matchSequence(q, fileData)) {
        case SequenceOutcome::NoMatch:
            return false;
        case SequenceOutcome::Match:
            match = true;
            break;
        case SequenceOutcome::NoEffect:
            break;
        }
    }
    return match;
}

DcmDataset* buildFindResponse(DcmDataset* identifiers, DcmDataset* fileData)
{
    DcmDataset* response = new (std::nothrow) DcmDataset;
    if (response == nullptr || identifiers == nullptr || fileData == nullptr)
        return response;
    for (DcmObject* o = identifiers->nextInContainer(nullptr); o != nullptr; o = identifiers->nextInContainer(o)) {
        DcmElement* q = static_cast<DcmElement*>(o);
        const DcmTag& tag = q->getTag();
        if (isSequence(q)) {
            insertInto(response, responseSequence(q, fileData));
        } else if (!isSupportedReturnKey(tag.getTagId(), 0)) {
            insertInto(response, newElement(tag, nullptr));
        } else if (q->ident() == EVR_US) {
            DcmElement* element = newElement(tag, nullptr);
            const Uint16* number = ushortOfTag(fileData, tag.getTagId());
            if (element != nullptr && number != nullptr)
                element->putUint16(*number, 0);
            insertInto(response, element);
        } else {
            insertInto(response, newElement(tag, stringOfTag(fileData, tag.getTagId())));
        }
    }
    return response;
}

DcmElement* firstElementTooLongFor(DcmItem* item, DcmTransferSyntaxId syntax)
{
    // Implicit VR gives every value a 32-bit length.
    if (item == nullptr || !DcmTransferSyntax(syntax).isExplicitVR())
        return nullptr;
    const Uint32 count = item->getElementCount();
    for (Uint32 n = 0; n < count; ++n) {
        DcmElement* element = item->elementAt(n);
        if (isSequence(element)) {
            DcmSequenceOfItems* sq = static_cast<DcmSequenceOfItems*>(element);
            const Uint32 items = sq->getItemCount();
            for (Uint32 i = 0; i < items; ++i) {
                DcmElement* inner = firstElementTooLongFor(sq->getItem(i), syntax);
                if (inner != nullptr)
                    return inner;
            }
            continue;
        }
        // The VR as the header would carry it, which decides the length form.
        const DcmValueRepresentation written(element->getTag().getVR().getWritableCode());
        if (!written.usesExtendedLength() && element->getLength(syntax, LEN_Explicit) > 0xFFFF)
            return element;
    }
    return nullptr;
}

bool wildcardMatch(const char* value, const char* pattern)
{
    if (pattern == nullptr)
        return true;
    const char* patternEnd = trimmedEnd(pattern);
    if (patternEnd == pattern)
        return true;
    const char* text = value == nullptr ? "" : value;
    return globMatch(text, trimmedEnd(text), pattern, patternEnd);
}

bool patternMatch(const char* text, const char* pattern)
{
    if (pattern == nullptr)
        return true;
    return globMatch(text == nullptr ? "" : text, pattern);
}

bool starMatch(const char* text, const char* pattern)
{
    const std::string starred = std::string("*") + (pattern == nullptr ? "" : pattern);
    return globMatch(text == nullptr ? "" : text, starred.c_str());
}

bool dateMatch(const char* value, const char* query)
{
    return singleOrRangeMatch(value, query, normalizeDate, dateRangeMatch);
}

bool timeMatch(const char* value, const char* query)
{
    return singleOrRangeMatch(value, query, normalizeTime, timeRangeMatch);
}

std::optional<std::string> normalizeDate(const char* text)
{
    if (text == nullptr || std::strlen(text) < 8)
        return std::nullopt;
    std::string digits;
    size_t counted = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (isDigit(*c)) {
            if (counted < 8)
                digits += *c;
            ++counted;
        } else if (*c == '.' && (counted == 4 || counted == 6)) {
            continue; // YYYY.MM.DD
        } else if (*c != ' ') {
            return std::nullopt;
        }
    }
    if (counted != 8)
        return std::nullopt;
    return digits;
}

std::optional<std::string> normalizeTime(const char* text)
{
    if (text == nullptr || std::strlen(text) < 2)
        return std::nullopt;
    const size_t Stored = 13; // HHMMSS.FFFFFF
    std::string kept;
    size_t counted = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (isDigit(*c) || (*c == '.' && counted == 6)) {
            if (counted < Stored)
                kept += *c;
            ++counted;
        } else if (*c == ':' && (counted == 2 || counted == 4)) {
            continue; // HH:MM:SS
        } else if (*c != ' ') {
            return std::nullopt;
        }
    }
    if (counted < 2 || counted == 3 || counted == 5)
        return std::nullopt;
    while (kept.size() < 6)
        kept += '0';
    if (counted <= 6)
        kept += '.';
    while (kept.size() < Stored)
        kept += '0';
    return kept;
}

bool dateRangeMatch(const char* normalisedValue, const char* query)
{
    return rangeMatch(normalisedValue, query, normalizeDate);
}

bool timeRangeMatch(const char* normalisedValue, const char* query)
{
    return rangeMatch(normalisedValue, query, normalizeTime);
}
