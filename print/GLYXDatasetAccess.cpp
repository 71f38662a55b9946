/*
 * Reads DICOM files, words the reason when that fails, and gives the print code short ways to
 * store, find and test elements. Loading and failure text belong together: whether loading left a
 * file format object behind tells the text function if opening or reading went wrong. New elements
 * are filled before they are inserted, so a value that is refused leaves the item as it was. The
 * finders return pointers to objects inside the item, not copies.
 */
#include "print/GLYXDatasetAccess.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmMetaInfo.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmUid.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFileAttributes.h"

// The caller must set fileFormat to null beforehand, since a file that does not open leaves it
// untouched. Once set, the object is the caller's to delete, also when reading failed.
DcmCondition loadDicomFile(const char* fileName, DcmFileFormat*& fileFormat)
{
    DcmFileStream stream(fileName, DCM_ReadMode, true);
    if (stream.getCondition() != DC_Normal)
        return stream.getCondition();
    fileFormat = new (std::nothrow) DcmFileFormat();
    if (fileFormat == nullptr)
        return DC_MemoryExhausted;
    // The transfer is begun before the read and ended only after a successful one; a failed read
    // returns with the object as far as it was filled.
    fileFormat->beginTransfer();
    const DcmCondition result = fileFormat->read(stream, TS_Unknown, GL_NoChange, 4096);
    if (result == DC_Normal)
        fileFormat->endTransfer();
    return result;
}

std::string glyxLoadFailureText(const char* fileName, DcmFileFormat* fileFormat, DcmCondition condition)
{
    // Must come first: when the file format could not be allocated its pointer is null too, and
    // the next test would take that for a file that did not open.
    if (condition == DC_MemoryExhausted)
        return "out of memory";
    if (fileFormat == nullptr) {
        // The file could not be opened: the system says why in its words.
        if (!platformFileExists(fileName))
            return platformErrorText(ENOENT);
        // The order of these tests matters. A missing file would also fail the readability test,
        // and a readable directory would pass it. The file is examined now, not at the time of the
        // failed open, so its state may have changed in between.
        if (platformIsDirectory(fileName))
            return platformErrorText(EISDIR);
        if (!platformIsReadable(fileName))
            return platformErrorText(EACCES);
        return "not a plain file that can be read";
    }
    DcmMetaInfo* meta = fileFormat->getMetaInfo();
    // Without a preamble the content is taken for some other format; with one, it is taken for a
    // DICOM file whose reading broke off, and the condition is added.
    if (meta == nullptr || !meta->isPreambleUsed())
        return "not a DICOM file";
    return std::string("damaged DICOM file (") + dcmConditionText(condition) + ")";
}

namespace {

// A new empty element of the string class for the tag's VR; stringVR
// tells whether the VR is one of them (null with stringVR set: no memory).
DcmElement* newStringElement(const DcmTag& tag, bool& stringVR)
{
    stringVR = true;
    switch (tag.getEVR()) {
    case EVR_AE: return new (std::nothrow) DcmApplicationEntity(tag, 0);
    case EVR_AS: return new (std::nothrow) DcmAgeString(tag, 0);
    case EVR_CS: return new (std::nothrow) DcmCodeString(tag, 0);
    case EVR_DA: return new (std::nothrow) DcmDate(tag, 0);
    case EVR_DS: return new (std::nothrow) DcmDecimalString(tag, 0);
    case EVR_DT: return new (std::nothrow) DcmDateTime(tag, 0);
    case EVR_IS: return new (std::nothrow) DcmIntegerString(tag, 0);
    case EVR_LO: return new (std::nothrow) DcmLongString(tag, 0);
    case EVR_LT: return new (std::nothrow) DcmLongText(tag, 0);
    case EVR_PN: return new (std::nothrow) DcmPersonName(tag, 0);
    case EVR_SH: return new (std::nothrow) DcmShortString(tag, 0);
    case EVR_ST: return new (std::nothrow) DcmShortText(tag, 0);
    case EVR_TM: return new (std::nothrow) DcmTime(tag, 0);
    case EVR_UI: return new (std::nothrow) DcmUniqueIdentifier(tag, 0);
    default:
        // Tells the caller that the null below means an unsuitable VR and not a lack of memory.
        stringVR = false;
        return nullptr;
    }
}

// Inserts the element, replacing one of the same tag; an element the item
// refuses is deleted.
void insertReplacing(DcmItem& item, std::unique_ptr<DcmElement> element)
{
    // The pointer is lent to insert() while unique_ptr still owns the element. Ownership is given
    // up only once the item has accepted it; releasing earlier would leak a refused element.
    if (item.insert(element.get(), true) == DC_Normal)
        element.release();
}

} // namespace

DcmCondition putStringElement(DcmItem* item, const DcmTagId& tag, const char* value)
{
    if (item == nullptr)
        return DC_IllegalCall;
    bool stringVR = false;
    std::unique_ptr<DcmElement> element(newStringElement(DcmTag(tag), stringVR));
    // Asked before the null test, because the pointer is null in both cases and only this flag
    // separates a wrong VR from exhausted memory.
    if (!stringVR)
        return DC_IllegalCall;
    if (element == nullptr)
        return DC_MemoryExhausted;
    DcmCondition result = DC_Normal;
    // A null value skips this step, so an empty element is inserted, replacing an older value.
    if (value != nullptr)
        result = element->putString(value);
    if (result == DC_Normal)
        insertReplacing(*item, std::move(element));
    return result;
}

DcmCondition putUint16Element(DcmItem* item, const DcmTagId& tag, Uint16 value)
{
    if (item == nullptr)
        return DC_IllegalCall;
    // The element is an unsigned short whatever VR the tag has; the tag is not checked as it is
    // for strings.
    std::unique_ptr<DcmElement> element(new (std::nothrow) DcmUnsignedShort(DcmTag(tag), 0));
    if (element == nullptr)
        return DC_MemoryExhausted;
    const DcmCondition result = element->putUint16(value, 0);
    if (result == DC_Normal)
        insertReplacing(*item, std::move(element));
    return result;
}

DcmElement* glyxFindElement(DcmItem& item, const DcmTagId& tag)
{
    DcmObjectStack stack;
    if (item.search(tag, stack, SM_FromHere, false) != DC_Normal)
        return nullptr;
    DcmObject* found = stack.top();
    // The item itself on top of the stack is no element found in it, so it counts as not found.
    if (found == nullptr || found == &item)
        return nullptr;
    return dynamic_cast<DcmElement*>(found);
}

DcmSequenceOfItems* glyxFindSequence(DcmItem& item, const DcmTagId& tag)
{
    DcmElement* found = glyxFindElement(item, tag);
    // An element of the right tag but another VR gives null just like a missing one, so callers
    // cannot tell the two apart.
    if (found == nullptr || found->ident() != EVR_SQ)
        return nullptr;
    return dynamic_cast<DcmSequenceOfItems*>(found);
}

DcmItem* glyxSingleItem(DcmSequenceOfItems& sequence)
{
    // Null for an empty sequence as well as for two or more items, so no item is picked
    // arbitrarily.
    return sequence.getItemCount() == 1 ? sequence.getItem(0) : nullptr;
}

bool glyxHasValue(DcmElement& element)
{
    return element.getLength(TS_LittleEndianImplicit, LEN_Undefined) > 0;
}

bool glyxHasSingleValue(DcmElement& element)
{
    // A text of two values such as "A\B" has a multiplicity of 2 and fails; an empty element fails
    // on its length first.
    return glyxHasValue(element) && element.getVM() == 1;
}

FndString glyxFirstValue(DcmElement& element)
{
    FndString text;
    // A failed read yields an empty text, with anything already written to it removed.
    if (element.getStringComponent(text, 0, true) != DC_Normal)
        text.erase(0, FndString::npos);
    return text;
}

const char* glyxValueText(DcmElement& element)
{
    char* text = nullptr;
    // Takes the whole text, not just its first value, and turns an empty one into null so that
    // callers have one case to test. No copy is made, so the pointer must not be used after the
    // element changes or is gone.
    if (element.getString(text) != DC_Normal || text == nullptr || text[0] == '\0')
        return nullptr;
    return text;
}

bool glyxFitsUIDField(const char* uid)
{
    // One place of the buffer is for the terminating zero. A null uid fits, as there is nothing to
    // store.
    const size_t limit = DCM_UID_BUFFER_SIZE - 1;
    return uid == nullptr || std::strlen(uid) <= limit;
}
