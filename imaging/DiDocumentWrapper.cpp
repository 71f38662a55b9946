/*
 * Loads a DICOM file, or wraps one already in memory, and looks up attribute values by tag.
 * Lookups go through searchBelow, which tries the top levels before nested items and treats an
 * empty element as not found; the getters then read the element and return a count, with 0 when
 * nothing was found. The file format object and the transfer syntax, both set during construction,
 * are shared by the lookups. After a failed load the object is null and searches that start from
 * the file find nothing.
 */
#include "imaging/DiDocumentWrapper.h"

#include <new>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmMetaInfo.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "imaging/DiMessage.h"

namespace {

// Values longer than this stay in their file until first used.
const Uint32 MaxReadLength = 4096;

// The data model's getters clear their output when they refuse; callers of
// the document preset theirs and rely on a refused value leaving it alone.
template <typename T>
DcmCondition keepUnlessRead(DcmElement* element, DcmCondition (DcmElement::*get)(T&, Uint32), T& out,
                            Uint32 pos)
{
    T value = out;
    const DcmCondition c = (element->*get)(value, pos);
    if (c == DC_Normal)
        out = value;
    return c;
}

// The value multiplicity of element (0 for none), with the value at pos
// read into out when the element gives it.
template <typename T>
Uint32 countAndRead(DcmElement* element, DcmCondition (DcmElement::*get)(T&, Uint32), T& out, Uint32 pos)
{
    if (element == nullptr)
        return 0;
    // The condition is not passed on: when the getter refuses pos, the multiplicity is still
    // returned and out keeps its preset, so a non-zero count doesn't prove that out was set.
    keepUnlessRead(element, get, out, pos);
    return element->getVM();
}

// A 16-bit value of US or, as its raw bits, of SS: both encode 16-bit
// fields of the same attributes (LUT descriptors and data).
DcmCondition readRaw16(DcmElement* element, Uint16& out, Uint32 pos)
{
    // SS goes through the signed getter; the cast keeps the bits, so -1024 arrives as 64512.
    if (element->ident() == EVR_SS) {
        Sint16 value = 0;
        const DcmCondition c = element->getSint16(value, pos);
        if (c == DC_Normal)
            out = static_cast<Uint16>(value);
        return c;
    }
    return keepUnlessRead(element, &DcmElement::getUint16, out, pos);
}

} // namespace

DiDocumentWrapper::DiDocumentWrapper(const char* fileName, DiDocumentFlags aFlags, Uint32 aFrameStart,
                                     Uint32 aFrameCount)
    : fileFormat(nullptr), transferSyntax(TS_Unknown), frameStart(aFrameStart), frameCount(aFrameCount),
      flags(aFlags), ownsObject(true)
{
    readFile(fileName);
}

// Without ownership the caller must keep the object alive as long as this wrapper uses it, since
// just the pointer is held.
DiDocumentWrapper::DiDocumentWrapper(DcmFileFormat* aFileFormat, bool takeOwnership, DiDocumentFlags aFlags,
                                     Uint32 aFrameStart, Uint32 aFrameCount)
    : fileFormat(aFileFormat), transferSyntax(TS_Unknown), frameStart(aFrameStart), frameCount(aFrameCount),
      flags(aFlags), ownsObject(takeOwnership)
{
    if (fileFormat != nullptr) {
        DcmDataset* dataset = fileFormat->getDataset();
        if (dataset != nullptr)
            transferSyntax = dataset->getOriginalXfer();
    }
}

DiDocumentWrapper::~DiDocumentWrapper()
{
    if (ownsObject)
        delete fileFormat;
}

void DiDocumentWrapper::readFile(const char* fileName)
{
    const char* name = fileName != nullptr ? fileName : "";
    DcmFileStream stream(name, DCM_ReadMode, true);
    if (stream.getCondition() != DC_Normal) {
        DiMessageLine(DiMsgErrors) << "can't open file '" << name << "' !";
        return;
    }
    fileFormat = new (std::nothrow) DcmFileFormat();
    if (fileFormat == nullptr)
        return;
    fileFormat->beginTransfer();
    if (fileFormat->read(stream, TS_Unknown, GL_NoChange, MaxReadLength) != DC_Normal) {
        DiMessageLine(DiMsgErrors) << "can't read DICOM stream !";
        // A partly read object is not kept; with the null pointer later searches find nothing and
        // the destructor has nothing to free.
        delete fileFormat;
        fileFormat = nullptr;
        return;
    }
    fileFormat->endTransfer();
    DcmDataset* dataset = fileFormat->getDataset();
    if (dataset != nullptr)
        transferSyntax = dataset->getOriginalXfer();
}

bool DiDocumentWrapper::hasValue(DcmObject* object) const
{
    if (object == nullptr)
        return false;
    // An element's encoded length can depend on the transfer syntax, so one is needed even when
    // the original is unknown.
    const DcmTransferSyntaxId syntax = transferSyntax != TS_Unknown ? transferSyntax : TS_LittleEndianExplicit;
    return object->getLength(syntax) > 0;
}

// For a top-level hit in a file, stack ends up holding the file, the meta header or data set, and
// the element. The search stops at the first match, so an empty top-level element gives false even
// when a nested one has a value. In that case the path stays on the stack, so callers must go by
// the return value.
bool DiDocumentWrapper::searchBelow(const DcmTagId& tag, DcmObject* start, DcmObjectStack& stack) const
{
    stack.clear();
    if (start == nullptr || start->isLeafNode())
        return false;

    // The containers' own elements first: the meta header and the data set
    // of a file, or the item itself.
    DcmObject* levels[2] = {start, nullptr};
    // For an item the cast gives null; the item is then the single level searched and no file is
    // pushed.
    DcmFileFormat* file = dynamic_cast<DcmFileFormat*>(start);
    if (file != nullptr) {
        levels[0] = file->getMetaInfo();
        levels[1] = file->getDataset();
    }
    for (DcmObject* level : levels) {
        if (level == nullptr)
            continue;
        DcmObjectStack found;
        if (level->search(tag, found, SM_FromHere, false) == DC_Normal && found.top() != nullptr) {
            if (file != nullptr)
                stack.push(file);
            stack.push(level);
            stack.push(found.top());
            return hasValue(stack.top());
        }
    }

    // Then anywhere below, depth first.
    if (start->search(tag, stack, SM_FromHere, true) != DC_Normal) {
        stack.clear();
        return false;
    }
    return hasValue(stack.top());
}

DcmElement* DiDocumentWrapper::search(const DcmTagId& tag, DcmObject* item) const
{
    // Without an item or a loaded file start is null, which searchBelow refuses.
    DcmObject* start = item != nullptr ? item : fileFormat;
    DcmObjectStack stack;
    if (!searchBelow(tag, start, stack))
        return nullptr;
    return dynamic_cast<DcmElement*>(stack.top());
}

bool DiDocumentWrapper::search(const DcmTagId& tag, DcmObjectStack& stack) const
{
    if (stack.empty()) {
        if (fileFormat == nullptr)
            return false;
        stack.push(fileFormat);
    }
    // The top must be taken before the call, because searchBelow empties the stack.
    DcmObject* start = stack.top();
    return searchBelow(tag, start, stack);
}

Uint32 DiDocumentWrapper::getVM(const DcmTagId& tag) const
{
    DcmElement* element = search(tag);
    // Elements that are present but empty give 0 too, because search leaves them out.
    return element != nullptr ? element->getVM() : 0;
}

Uint32 DiDocumentWrapper::getValue(const DcmTagId& tag, Uint16& out, Uint32 pos, DcmObject* item) const
{
    // Goes through readRaw16, so SS elements are handled here as well; the Sint16 overload calls
    // its getter directly.
    return getElemValue(search(tag, item), out, pos);
}

Uint32 DiDocumentWrapper::getValue(const DcmTagId& tag, Sint16& out, Uint32 pos, DcmObject* item) const
{
    return countAndRead(search(tag, item), &DcmElement::getSint16, out, pos);
}

Uint32 DiDocumentWrapper::getValue(const DcmTagId& tag, Sint32& out, Uint32 pos, DcmObject* item) const
{
    return countAndRead(search(tag, item), &DcmElement::getSint32, out, pos);
}

Uint32 DiDocumentWrapper::getValue(const DcmTagId& tag, Float64& out, Uint32 pos, DcmObject* item) const
{
    return countAndRead(search(tag, item), &DcmElement::getFloat64, out, pos);
}

Uint32 DiDocumentWrapper::getValue(const DcmTagId& tag, const Uint16*& out, DcmObject* item) const
{
    return getElemValue(search(tag, item), out);
}

Uint32 DiDocumentWrapper::getValue(const DcmTagId& tag, const char*& out, DcmObject* item) const
{
    return getElemValue(search(tag, item), out);
}

Uint32 DiDocumentWrapper::getValue(const DcmTagId& tag, FndString& out, Uint32 pos, DcmObject* item) const
{
    return getElemValue(search(tag, item), out, pos);
}

Uint32 DiDocumentWrapper::getSequence(const DcmTagId& tag, DcmSequenceOfItems*& out) const
{
    DcmElement* element = search(tag);
    // The ident check is what justifies the static_cast below. On refusal out is left alone.
    if (element == nullptr || element->ident() != EVR_SQ)
        return 0;
    DcmSequenceOfItems* sequence = static_cast<DcmSequenceOfItems*>(element);
    out = sequence;
    return sequence->getItemCount();
}

Uint32 DiDocumentWrapper::getElemValue(DcmElement* element, Uint16& out, Uint32 pos)
{
    if (element == nullptr)
        return 0;
    readRaw16(element, out, pos);
    return element->getVM();
}

Uint32 DiDocumentWrapper::getElemValue(DcmElement* element, const Uint16*& out)
{
    // Unlike the single-value getters, this one clears out first, so a preset does not survive a
    // failure.
    out = nullptr;
    if (element == nullptr)
        return 0;
    Uint16* words = nullptr;
    DcmCondition c;
    if (element->ident() == EVR_SS) {
        Sint16* values = nullptr;
        c = element->getSint16Array(values);
        // Reading signed 16-bit values through an unsigned pointer of the same width is allowed by
        // the aliasing rules.
        words = reinterpret_cast<Uint16*>(values);
    } else {
        c = element->getUint16Array(words);
    }
    if (c != DC_Normal || words == nullptr)
        return 0;
    out = words;
    // Every element that hands out words holds its byte length / 2 of them;
    // for OB and OW values that is not their VM, which is 1.
    return element->getLength() / 2;
}

// A missing element leaves out as it was, while a failed read sets it to null; callers that test
// the pointer must preset it.
Uint32 DiDocumentWrapper::getElemValue(DcmElement* element, const char*& out)
{
    if (element == nullptr)
        return 0;
    char* text = nullptr;
    if (element->getString(text) != DC_Normal || text == nullptr) {
        out = nullptr;
        return 0;
    }
    out = text;
    return element->getVM();
}

Uint32 DiDocumentWrapper::getElemValue(DcmElement* element, FndString& out, Uint32 pos)
{
    if (element == nullptr)
        return 0;
    FndString value;
    // The component goes to a local first, so a refused pos leaves out unchanged, though the
    // element's VM is still returned.
    if (element->getStringComponent(value, pos, true) == DC_Normal)
        out = value;
    return element->getVM();
}
