/*
 * Moves single values between C++ variables and the elements of a DIMSE command set, in both
 * directions. The adders all go through addElement, which makes an element, fills it and hands it
 * to the data set; request and response headers are put together from them. For received sets,
 * readUS, readUL, getString and readAttributeList only look, while the take functions also remove
 * the element they read, so what remains is what nobody consumed. A required element that cannot
 * be read is reported as missing; an optional one just gives a failure code that the caller can
 * take as absence.
 */
#include "network/DimseCommandElements.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"

namespace {

bool isWhite(char c)
{
    // The cast matters: isspace is undefined for negative values, which a plain char above 0x7F
    // can have.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The element of the tag in the command set (also one nested in an item),
// or null.
DcmElement* findElement(DcmDataset* cmdSet, const DcmTagId& tag)
{
    if (cmdSet == nullptr)
        return nullptr;
    DcmObjectStack stack;
    // The final true makes the search descend into items; a match is left on top of the stack.
    if (cmdSet->search(tag, stack, SM_FromHere, true) != DC_Normal)
        return nullptr;
    return dynamic_cast<DcmElement*>(stack.top());
}

// Makes the element of the tag, lets fill give it its value and inserts it
// in place of one with the same tag.
template <typename Fill>
ConditionCode addElement(DcmDataset* cmdSet, const DcmTagId& tag, const char* failure, Fill fill)
{
    // The element belongs to this function until insert succeeds, and to the data set from then
    // on. Every failure is pushed with the caller's text and the tag.
    if (cmdSet == nullptr)
        return reportBuildFailure(failure, tag);
    DcmElement* element = nullptr;
    if (dcmCreateElement(element, DcmTag(tag), 0) != DC_Normal || element == nullptr)
        return reportBuildFailure(failure, tag);
    // The order of the test matters: a failed fill skips the insert, so in both failing cases the
    // element is still ours to delete.
    if (fill(element) != DC_Normal || cmdSet->insert(element, true) != DC_Normal) {
        delete element;
        return reportBuildFailure(failure, tag);
    }
    return DIMSE_Normal;
}

} // namespace

char* trimTrailingBlanks(char* s)
{
    if (s == nullptr)
        return nullptr;
    size_t n = std::strlen(s);
    // Stops at n == 0, so an all-blank string becomes empty; "1.2  " goes from 5 characters to 3.
    while (n > 0 && isWhite(s[n - 1]))
        s[--n] = '\0';
    return s;
}

char* trimLeadingBlanks(char* s)
{
    if (s == nullptr || s[0] == '\0' || !isWhite(s[0]))
        return s;
    size_t skip = 0;
    while (s[skip] != '\0' && isWhite(s[skip]))
        ++skip;
    // Source and target overlap, hence memmove; the extra 1 carries the terminator along. For "
    // AB", skip is 2 and three bytes move.
    std::memmove(s, s + skip, std::strlen(s + skip) + 1);
    return s;
}

char* trimBlanks(char* s)
{
    return trimTrailingBlanks(trimLeadingBlanks(s));
}

// Pushes the condition and returns it, so callers can report and fail in one statement. The tag is
// printed in unpadded hex: (0000,0700) appears as (0,700).
ConditionCode reportBuildFailure(const char* message, const DcmTagId& tag)
{
    const DcmTag named(tag);
    return PushCondition(DIMSE_BuildFailed, "DIMSE: Command Build Failed: %s: Element: (%x,%x) %s", message,
                         static_cast<unsigned>(tag.getGroup()), static_cast<unsigned>(tag.getElement()),
                         named.getTagName());
}

ConditionCode reportParseFailure(const char* message, const DcmTagId& tag)
{
    const DcmTag named(tag);
    return PushCondition(DIMSE_ParseFailed, "DIMSE: Command Parse Failed: %s: Element: (%x,%x) %s", message,
                         static_cast<unsigned>(tag.getGroup()), static_cast<unsigned>(tag.getElement()),
                         named.getTagName());
}

ConditionCode reportMissingElement(const DcmTagId& tag)
{
    const DcmTag named(tag);
    return PushCondition(DIMSE_ParseFailed, "DIMSE: Command Parse Failed: Element: (%x,%x) %s",
                         static_cast<unsigned>(tag.getGroup()), static_cast<unsigned>(tag.getElement()),
                         named.getTagName());
}

// Trims the caller's own buffer before the value is stored, so the caller sees the shortened text
// afterwards. A null text still adds the element, without a value.
ConditionCode addString(DcmDataset* cmdSet, const DcmTagId& tag, char* text)
{
    trimBlanks(text);
    return addElement(cmdSet, tag, "dimcmd:addString: Cannot add string", [text](DcmElement* e) {
        return text == nullptr ? DC_Normal : dcmPutStringAsItStands(*e, text);
    });
}

ConditionCode addUS(DcmDataset* cmdSet, const DcmTagId& tag, Uint16 value)
{
    return addElement(cmdSet, tag, "dimcmd:addUS: Cannot add Uint16",
                      [value](DcmElement* e) { return e->putUint16(value, 0); });
}

ConditionCode addUL(DcmDataset* cmdSet, const DcmTagId& tag, Uint32 value)
{
    return addElement(cmdSet, tag, "dimcmd:addUL: Cannot add Uint32",
                      [value](DcmElement* e) { return e->putUint32(value, 0); });
}

// The list may be null only when listCount is 0, which adds an empty element. An odd count is
// refused first, because a tag needs both its group and its element: -3 fails here as uneven, -2
// at the range check below.
ConditionCode addAttributeList(DcmDataset* cmdSet, const DcmTagId& tag, const Uint16* list, int listCount)
{
    if (listCount % 2 != 0)
        return reportBuildFailure("dimcmd:addAttributeList: Error: Uneven listCount", tag);
    if (listCount < 0 || (list == nullptr && listCount > 0))
        return reportBuildFailure("dimcmd:addAttributeList: Cannot add list", tag);
    return addElement(cmdSet, tag, "dimcmd:addAttributeList: Cannot add list", [list, listCount](DcmElement* e) {
        // putUint16Array is given the number of tags, not of 16-bit values: a listCount of 4
        // passes 2.
        return listCount == 0 ? DC_Normal : e->putUint16Array(list, static_cast<Uint32>(listCount / 2));
    });
}

namespace {

// Requests and responses open alike: the group length, the command, a
// message ID (the request's own or the one responded to) and the data set
// type.
ConditionCode addHeader(DcmDataset* cmdSet, Uint16 commandField, const DcmTagId& idTag, Uint16 id,
                        Uint16 dataSetType)
{
    // The group length goes in as 0; nothing here computes it. The first failure ends the chain,
    // and elements added before it stay in the set.
    ConditionCode cond = addUL(cmdSet, DCM_CommandGroupLength, 0);
    if (cond == DIMSE_Normal)
        cond = addUS(cmdSet, DCM_CommandField, commandField);
    if (cond == DIMSE_Normal)
        cond = addUS(cmdSet, idTag, id);
    if (cond == DIMSE_Normal)
        cond = addUS(cmdSet, DCM_DataSetType, dataSetType);
    return cond;
}

} // namespace

ConditionCode addRequestHeader(DcmDataset* cmdSet, Uint16 commandField, Uint16 messageID, Uint16 dataSetType)
{
    return addHeader(cmdSet, commandField, DCM_MessageID, messageID, dataSetType);
}

ConditionCode addResponseHeader(DcmDataset* cmdSet, Uint16 commandField, Uint16 messageIDBeingRespondedTo,
                                Uint16 dataSetType, Uint16 status)
{
    ConditionCode cond =
        addHeader(cmdSet, commandField, DCM_MessageIDBeingRespondedTo, messageIDBeingRespondedTo, dataSetType);
    if (cond == DIMSE_Normal)
        cond = addUS(cmdSet, DCM_Status, status);
    return cond;
}

// Pushes no report on failure and leaves *value untouched, so takeUS and takeOptionalUS can each
// decide what a missing element means.
ConditionCode readUS(DcmDataset* cmdSet, const DcmTagId& tag, Uint16* value)
{
    DcmElement* element = findElement(cmdSet, tag);
    Uint16 v = 0;
    if (element == nullptr || value == nullptr || element->getUint16(v, 0) != DC_Normal)
        return DIMSE_ParseFailed;
    *value = v;
    return DIMSE_Normal;
}

ConditionCode readUL(DcmDataset* cmdSet, const DcmTagId& tag, Uint32* value)
{
    DcmElement* element = findElement(cmdSet, tag);
    Uint32 v = 0;
    if (element == nullptr || value == nullptr || element->getUint32(v, 0) != DC_Normal)
        return DIMSE_ParseFailed;
    *value = v;
    return DIMSE_Normal;
}

// maxLength leaves out the terminator, so the buffer needs maxLength + 1 bytes, as the record's
// fields have: 65 for a UID read with 64.
ConditionCode getString(DcmDataset* cmdSet, const DcmTagId& tag, char* buffer, int maxLength)
{
    DcmElement* element = findElement(cmdSet, tag);
    if (element == nullptr || buffer == nullptr || maxLength < 0)
        return DIMSE_ParseFailed;
    // Compares the stored length, padding included, before any trimming. At this point the buffer
    // has not been written.
    if (element->getLength() > static_cast<Uint32>(maxLength))
        return reportParseFailure("dimcmd:getString: string too small", tag);
    buffer[0] = '\0';
    // An element that is present but empty is a success and gives an empty string.
    if (element->getLength() == 0)
        return DIMSE_Normal;
    char* text = nullptr;
    // An element of the tag that holds no text (another VR than the
    // dictionary's) cannot give the field.
    if (element->getString(text) != DC_Normal)
        return DIMSE_ParseFailed;
    if (text != nullptr) {
        // strncpy writes no terminator when the text fills all maxLength characters, so the next
        // line sets it.
        std::strncpy(buffer, text, static_cast<size_t>(maxLength));
        buffer[maxLength] = '\0';
    }
    trimBlanks(buffer);
    return DIMSE_Normal;
}

ConditionCode deleteElem(DcmDataset* cmdSet, const DcmTagId& tag)
{
    DcmElement* element = cmdSet != nullptr ? cmdSet->remove(tag) : nullptr;
    if (element == nullptr)
        return reportParseFailure("dimcmd:deleteElem: Cannot delete element", tag);
    // remove only detaches the element from the set; freeing it falls to us.
    delete element;
    return DIMSE_Normal;
}

// For required elements: any failure to read is pushed as a missing element. Once it succeeds the
// element is gone, so a second take of the same tag finds nothing at that place.
ConditionCode takeUS(DcmDataset* cmdSet, const DcmTagId& tag, Uint16* value)
{
    if (readUS(cmdSet, tag, value) != DIMSE_Normal) {
        reportMissingElement(tag);
        return DIMSE_ParseFailed;
    }
    return deleteElem(cmdSet, tag);
}

ConditionCode takeString(DcmDataset* cmdSet, const DcmTagId& tag, char* buffer, int maxLength)
{
    if (getString(cmdSet, tag, buffer, maxLength) != DIMSE_Normal) {
        reportMissingElement(tag);
        return DIMSE_ParseFailed;
    }
    return deleteElem(cmdSet, tag);
}

// Absence returns the failure code without a report, so the caller can leave the matching
// optionalFields bit unset and go on.
ConditionCode takeOptionalUS(DcmDataset* cmdSet, const DcmTagId& tag, Uint16* value)
{
    const ConditionCode cond = readUS(cmdSet, tag, value);
    if (cond != DIMSE_Normal)
        return cond;
    return deleteElem(cmdSet, tag);
}

ConditionCode takeOptionalString(DcmDataset* cmdSet, const DcmTagId& tag, char* buffer, int maxLength)
{
    const ConditionCode cond = getString(cmdSet, tag, buffer, maxLength);
    if (cond != DIMSE_Normal) {
        // A value that did not fit must not be half taken.
        if (buffer != nullptr)
            buffer[0] = '\0';
        return cond;
    }
    return deleteElem(cmdSet, tag);
}

namespace {

// The mirror image of addHeader, without the group length.
ConditionCode takeHeader(DcmDataset* cmdSet, Uint16* commandField, const DcmTagId& idTag, Uint16* id,
                         Uint16* dataSetType)
{
    // Elements taken before a failing step are already removed from the set; they are not put
    // back.
    ConditionCode cond = takeUS(cmdSet, DCM_CommandField, commandField);
    if (cond == DIMSE_Normal)
        cond = takeUS(cmdSet, idTag, id);
    if (cond == DIMSE_Normal)
        cond = takeUS(cmdSet, DCM_DataSetType, dataSetType);
    return cond;
}

} // namespace

ConditionCode readRequestHeader(DcmDataset* cmdSet, Uint16* commandField, Uint16* messageID, Uint16* dataSetType)
{
    return takeHeader(cmdSet, commandField, DCM_MessageID, messageID, dataSetType);
}

ConditionCode readResponseHeader(DcmDataset* cmdSet, Uint16* commandField, Uint16* messageIDBeingRespondedTo,
                                 Uint16* dataSetType, Uint16* status)
{
    ConditionCode cond =
        takeHeader(cmdSet, commandField, DCM_MessageIDBeingRespondedTo, messageIDBeingRespondedTo, dataSetType);
    if (cond == DIMSE_Normal)
        cond = takeUS(cmdSet, DCM_Status, status);
    return cond;
}

// An absent group length is no error. A present one is removed and its value dropped, so that it
// is not left among the elements that count as status detail.
ConditionCode dropCommandGroupLength(DcmDataset* cmdSet)
{
    Uint32 length = 0;
    if (readUL(cmdSet, DCM_CommandGroupLength, &length) != DIMSE_Normal)
        return DIMSE_Normal;
    return deleteElem(cmdSet, DCM_CommandGroupLength);
}

// On success the caller owns *list and must release it with free. An empty element succeeds with a
// null list and a count of 0; once both pointers are known to be valid, failures leave the same
// values.
ConditionCode readAttributeList(DcmDataset* cmdSet, const DcmTagId& tag, Uint16** list, int* listCount)
{
    if (list == nullptr || listCount == nullptr)
        return DIMSE_ParseFailed;
    *list = nullptr;
    *listCount = 0;
    DcmElement* element = findElement(cmdSet, tag);
    if (element == nullptr)
        return DIMSE_ParseFailed;
    const Uint32 length = element->getLength();
    // Two bytes per value: a length of 8 gives a count of 4, which is two tags.
    const Uint32 count = length / 2;
    if (count == 0)
        return DIMSE_Normal;
    Uint16* values = nullptr;
    if (element->getUint16Array(values) != DC_Normal || values == nullptr)
        return DIMSE_ParseFailed;
    Uint16* copy = static_cast<Uint16*>(std::malloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr)
        return PushCondition(DIMSE_MallocFailed, DIMSE_MallocFailed_Text);
    // The values still belong to the element, which takeOptionalAttributeList deletes right after,
    // so the list has to be a copy.
    std::memcpy(copy, values, static_cast<size_t>(count) * 2);
    *list = copy;
    *listCount = static_cast<int>(count);
    return DIMSE_Normal;
}

ConditionCode takeOptionalAttributeList(DcmDataset* cmdSet, const DcmTagId& tag, Uint16** list, int* listCount)
{
    ConditionCode cond = readAttributeList(cmdSet, tag, list, listCount);
    if (cond != DIMSE_Normal)
        return cond;
    cond = deleteElem(cmdSet, tag);
    if (cond != DIMSE_Normal) {
        // A failure must not leave the caller with a block to free. For an empty list the pointer
        // is null, which free accepts.
        std::free(*list);
        *list = nullptr;
        *listCount = 0;
    }
    return cond;
}
