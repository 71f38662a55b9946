/*
 * Holds a DICOM item, a list of data elements kept in ascending tag order, and reads it from a
 * stream, writes it, edits it and computes its group lengths and padding. Reading loops over
 * elements: the header gives tag, VR and length, dcmCreateElement picks the class, insert places
 * the element, and the element then reads its own value. A transfer may stop in the middle and be
 * resumed by calling read or write again; transferState, pendingElement, lastElementComplete and
 * writeCursor carry the place between calls. For file streams a shorter route takes elements that
 * the buffer already holds whole and leaves the remaining cases to the ordinary one. The list owns
 * its elements, so code that takes one out must also clear the cursors that point to it.
 */
#include "datamodel/DcmItem.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <typeinfo>
#include <vector>

#include "datamodel/DcmByteOrder.h"
#include "datamodel/DcmExactCast.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmPixelData.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"

namespace {

// Tag and 4-byte length: the header of an item and of a delimitation item.
const Uint32 ItemHeaderSize = 8;

// The two VR characters of a header for a message; bytes that are no
// printable characters are shown as '?'.
char printable(char c)
{
    return (c >= 0x20 && c < 0x7F) ? c : '?';
}

// The room check answered the end of the data although bytes remain: they
// cannot hold a whole header, so the data were cut short.
DcmCondition headerCutShort(DcmStream& stream, DcmCondition room)
{
    if (room == DC_EndOfStream && stream.available() > 0) {
        std::cerr << "Error: DcmItem::readTagAndLength(): element header cut short at the end of the data"
                  << std::endl;
        return DC_InvalidStream;
    }
    return room;
}

// The mask ignores bits 1 to 4 of the group, so the even groups 0x6000 to 0x601E match. For
// example 0x6002 & 0xFFE1 is 0x6000 and fits, while 0x6001 keeps its lowest bit and 0x6020 keeps
// bit 5, so neither does.
bool isOverlayDataTag(const DcmTagId& tag)
{
    return (tag.getGroup() & 0xFFE1) == 0x6000 && tag.getElement() == 0x3000;
}

} // namespace

// True only when no further byte will come. A stream that is merely empty for now gives false,
// because checkAvailable(1) must also answer DC_EndOfStream; the caller can then wait for more
// data instead of ending the item.
bool dcmStreamAtEnd(DcmStream& stream)
{
    // A usable file stream knows its end by its position; every element
    // read from a file asks.
    if (typeid(stream) == typeid(DcmFileStream)) {
        // The fields are read directly, which is why the test above asks for exactly
        // DcmFileStream: a derived class could define its end differently.
        const DcmFileStream& file = static_cast<const DcmFileStream&>(stream);
        if (file.condition == DC_Normal && file.descriptor >= 0)
            return file.endReached || file.position >= file.fileSize;
    }
    if (stream.atEnd())
        return true;
    return stream.available() == 0 && stream.checkAvailable(1) == DC_EndOfStream;
}

// lastElementComplete starts as true because it means "the next bytes are a header"; with false,
// the first read would try to continue an element that does not exist.
DcmItem::DcmItem()
    : DcmObject(DcmTag(DCM_Item), 0), lastElementComplete(true), pendingIsDuplicate(false),
      startPosition(0), pendingElement(nullptr), writeCursor(nullptr)
{
}

DcmItem::DcmItem(const DcmTag& aTag, Uint32 aLength)
    : DcmObject(aTag, aLength), lastElementComplete(true), pendingIsDuplicate(false),
      startPosition(0), pendingElement(nullptr), writeCursor(nullptr)
{
}

// Copies the elements one by one with copyDcmObject, in the order of the source, so the copy is
// sorted as the source is. The copy starts without a pending element or write cursor, since those
// point into the source's list. If the source is not one of the four item kinds, the copy stays
// empty and its condition is DC_IllegalCall.
DcmItem::DcmItem(const DcmItem& other)
    : DcmObject(other), lastElementComplete(true), pendingIsDuplicate(false),
      startPosition(other.startPosition), pendingElement(nullptr), writeCursor(nullptr)
{
    const DcmVRCode source = other.ident();
    if (source != EVR_item && source != EVR_metainfo && source != EVR_dataset && source != EVR_dirRecord) {
        std::cerr << "Warning: DcmItem: wrong use of Copy-Constructor" << std::endl;
        condition = DC_IllegalCall;
        return;
    }
    // The walk moves only the source list's current node, which no transfer
    // relies on between calls (they keep cursors of their own).
    DcmObjectList& elements = const_cast<DcmObjectList&>(other.elementList);
    for (DcmObject* o = elements.seek(LP_First); o != nullptr; o = elements.seek(LP_Next)) {
        DcmObject* copy = copyDcmObject(o);
        // An element for which copyDcmObject returns null is left out, so the copy can hold fewer
        // elements than its source.
        if (copy != nullptr)
            elementList.append(copy);
    }
}

DcmItem::~DcmItem()
{
    deleteElements();
}

// Forgets the element being read. A duplicate was refused by insert and belongs to nobody else, so
// it is deleted here; any other pending element is owned by the list, and deleting it would leave
// a dangling entry there.
void DcmItem::dropPendingElement()
{
    if (pendingIsDuplicate)
        delete pendingElement;
    pendingElement = nullptr;
    pendingIsDuplicate = false;
    lastElementComplete = true;
}

// Called when the pending value has been read to its end. For a duplicate this is the moment it is
// thrown away, after its bytes have been taken from the stream.
void DcmItem::finishPendingElement()
{
    dropPendingElement();
}

void DcmItem::deleteElements()
{
    // Must come before deleteAll(): a pending duplicate is not in the list and would leak, and a
    // pending element that is in the list must not be pointed to once the list has deleted it.
    dropPendingElement();
    writeCursor = nullptr;
    elementList.deleteAll();
}

// Besides answering whether the element is in the list, this makes it the list's current node.
// remove() and addGroupLengthElements() depend on that side effect.
bool DcmItem::seekElement(const DcmObject* element)
{
    return dcmSeekObject(elementList, element);
}

DcmObject* DcmItem::nextInContainer(const DcmObject* child)
{
    return dcmObjectAfter(elementList, child);
}

void DcmItem::printElements(std::ostream& out, bool showFullData, int level,
                            const char* pixelFileName, Uint32* pixelCounter)
{
    // The place is kept in o and not in the list's current node; nullptr asks for the first
    // element.
    for (DcmObject* o = nextInContainer(nullptr); o != nullptr; o = nextInContainer(o))
        o->print(out, showFullData, level + 1, pixelFileName, pixelCounter);
}

void DcmItem::print(std::ostream& out, bool showFullData, int level,
                    const char* pixelFileName, Uint32* pixelCounter)
{
    char text[80];
    std::snprintf(text, sizeof(text), "(%s  #=%ld)",
                  length == DCM_UndefinedLength ? "Item with undefined length"
                                                : "Item with explicit Length",
                  static_cast<long>(elementList.card()));
    printLine(out, showFullData, level, text);
    printElements(out, showFullData, level, pixelFileName, pixelCounter);
    // A delimiter line is printed in both cases so that the dump has one shape. With an explicit
    // length the stream holds no such item, and the text in brackets tells the reader so.
    const DcmTag delimiter(DCM_ItemDelimitationItem);
    printLine(out, showFullData, level, delimiter, 0,
              length == DCM_UndefinedLength ? "(ItemDelimitationItem)"
                                            : "(ItemDelimitationItem for re-encoding)");
}

// Prepares the item and its elements for a new transfer from the start. Whatever an interrupted
// read or write left behind is dropped first, so the next read() begins with a header and the next
// write() with the first element.
void DcmItem::beginTransfer()
{
    DcmObject::beginTransfer();
    startPosition = 0;
    dropPendingElement();
    writeCursor = nullptr;
    for (DcmObject* o = elementList.seek(LP_First); o != nullptr; o = elementList.seek(LP_Next))
        o->beginTransfer();
}

void DcmItem::endTransfer()
{
    DcmObject::endTransfer();
    for (DcmObject* o = elementList.seek(LP_First); o != nullptr; o = elementList.seek(LP_Next))
        o->endTransfer();
}

Uint32 DcmItem::getLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    return containerLength(syntax, encoding);
}

// The length of the content plus what surrounds it. Content of 100 bytes gives 108 with an
// explicit length, for the item's tag and length field, and 116 with an undefined length, because
// a delimitation item of another 8 bytes ends it.
Uint32 DcmItem::getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    Uint32 sum = getLength(syntax, encoding) + ItemHeaderSize;
    if (encoding == LEN_Undefined)
        sum += ItemHeaderSize;
    return sum;
}

bool DcmItem::canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax)
{
    return containerCanWriteInSyntax(newSyntax, oldSyntax);
}

Uint32 DcmItem::getElementCount()
{
    return elementList.card();
}

// Keeps the list in ascending tag order without equal tags. On DC_Normal the item owns the
// element; on DC_DoubledTag it was not inserted, and unless it was in the list already the caller
// still has to delete it. With replaceOld the old element of the same tag is deleted, so pointers
// to it become invalid.
DcmCondition DcmItem::insert(DcmElement* element, bool replaceOld)
{
    if (element == nullptr) {
        condition = DC_IllegalCall;
        return condition;
    }
    const DcmTagId newTag = element->getTag().getTagId();
    // Elements read from a stream come in ascending order: most go last.
    DcmObject* last = elementList.seek(LP_Last);
    if (last != nullptr && last->getTag().getTagId() < newTag) {
        elementList.append(element);
        condition = DC_Normal;
        return condition;
    }
    // Searches backwards from the end. With groups 0008, 0010 and 0020 in the list, a new tag of
    // group 0018 passes 0020, meets 0010 as the first smaller one and goes in right after it. If
    // no smaller or equal tag turns up, the loop ends and the element goes to the front.
    for (DcmObject* o = last; o != nullptr; o = elementList.seek(LP_Previous)) {
        const DcmTagId oldTag = o->getTag().getTagId();
        if (oldTag < newTag) {
            elementList.insert(element, LP_Next);
            condition = DC_Normal;
            return condition;
        }
        if (oldTag == newTag) {
            // The very same object is already in the list. This is tested before replaceOld, since
            // replacing would delete the object that is about to be inserted.
            if (o == element) {
                FndString text;
                std::cerr << "Warning: DcmItem::insert(): element " << element->getTag().toString(text).c_str()
                          << "VR=\"" << element->getTag().getVRName()
                          << " was already in list: not inserted\n";
                condition = DC_DoubledTag;
                return condition;
            }
            if (!replaceOld) {
                condition = DC_DoubledTag;
                return condition;
            }
            // The node after the old one is current afterwards (none when
            // it was the last), so inserting before it takes its place.
            elementList.remove();
            // lastElementComplete is left as it is, so when the element being read gets replaced,
            // the next read ends in continueSubElement with DC_IllegalCall and does not take the
            // rest of the old value for a header.
            if (o == pendingElement)
                pendingElement = nullptr;
            if (o == writeCursor)
                writeCursor = nullptr;
            delete o;
            elementList.insert(element, LP_Previous);
            condition = DC_Normal;
            return condition;
        }
    }
    elementList.prepend(element);
    condition = DC_Normal;
    return condition;
}

// Returns the element at position n, counted from 0, still owned by the item. The call also sets
// condition, to DC_IllegalCall when n is past the end, and moves the list's current node.
DcmElement* DcmItem::getElement(Uint32 n)
{
    if (n >= elementList.card()) {
        condition = DC_IllegalCall;
        return nullptr;
    }
    condition = DC_Normal;
    return static_cast<DcmElement*>(elementList.seekTo(n));
}

// Takes the element out without deleting it; ownership passes to the caller. The element is looked
// up first, so a pointer that is not in this item gives nullptr and DC_IllegalCall. Afterwards the
// list's current node is the one that followed, which addGroupLengthElements() uses to go on with
// its walk.
DcmElement* DcmItem::remove(DcmObject* element)
{
    if (element == nullptr || !seekElement(element)) {
        condition = DC_IllegalCall;
        return nullptr;
    }
    elementList.remove();
    // Both cursors must not outlive the element's place in the list, because the caller is free to
    // delete it. A write under way then starts again at the first element and skips those already
    // written.
    if (element == pendingElement)
        pendingElement = nullptr;
    if (element == writeCursor)
        writeCursor = nullptr;
    condition = DC_Normal;
    return static_cast<DcmElement*>(element);
}

DcmElement* DcmItem::remove(Uint32 n)
{
    if (n >= elementList.card()) {
        condition = DC_IllegalCall;
        return nullptr;
    }
    return remove(elementList.seekTo(n));
}

// Tags are unique in the list, so the first match is the only one. When there is none the
// condition is DC_TagNotFound, not the DC_IllegalCall of the other two forms.
DcmElement* DcmItem::remove(const DcmTagId& searched)
{
    for (DcmObject* o = elementList.seek(LP_First); o != nullptr; o = elementList.seek(LP_Next)) {
        if (o->getTag() == searched)
            return remove(o);
    }
    condition = DC_TagNotFound;
    return nullptr;
}

namespace {

void warnNonStandardVR(const DcmTag& tag, const char* vrName, bool longLength)
{
    FndString text;
    std::cerr << "WARNING: parsing attribute: " << tag.toString(text).c_str()
              << " non-standard VR encountered: '" << printable(vrName[0]) << printable(vrName[1])
              << "', assuming " << (longLength ? "4 byte length field" : "2 byte length field") << std::endl;
}

// The fields of an element header, from bytes in the stream's byte order.
Uint16 headerUint16(const Uint8* bytes, DcmByteOrder order)
{
    Uint16 value = 0;
    std::memcpy(&value, bytes, 2);
    dcmSwapBytes(dcmLocalByteOrder, order, &value, 2, 2);
    return value;
}

Uint32 headerUint32(const Uint8* bytes, DcmByteOrder order)
{
    Uint32 value = 0;
    std::memcpy(&value, bytes, 4);
    dcmSwapBytes(dcmLocalByteOrder, order, &value, 4, 4);
    return value;
}

void reportOddLength(const DcmTag& tag, Uint32 valueLength)
{
    // DCM_UndefinedLength is excepted because its value, all bits set, is odd as a number without
    // being a real length. An odd length is only reported; the caller goes on with it unchanged.
    if ((valueLength & 1) != 0 && valueLength != DCM_UndefinedLength) {
        FndString text;
        std::cerr << "Error Parsing DICOM object: Length of Tag " << tag.toString(text).c_str()
                  << "is odd\n";
    }
}

} // namespace

// Takes a header when at least 8 bytes are known to be available. In explicit VR little endian the
// bytes 08 00 05 00 43 53 0A 00 give tag (0008,0005), VR "CS" and length 10, with bytesRead 8. The
// outputs newTag and newLength are set only when the whole header was read.
DcmCondition DcmItem::readWholeHeader(DcmStream& stream, const DcmTransferSyntax& xfer, DcmTag& newTag,
                                      Uint32& newLength, Uint32& bytesRead)
{
    // Eight bytes are there: every header has at least as many, so they are
    // taken at once, and only a long explicit length needs four more.  A
    // file stream hands them over from its buffer.
    Uint8 header[8];
    Uint32 held = 0;
    const Uint8* bytes = nullptr;
    if (typeid(stream) == typeid(DcmFileStream))
        bytes = static_cast<DcmFileStream&>(stream).heldBytes(held);
    if (held >= 8) {
        DcmFileStream& file = static_cast<DcmFileStream&>(stream);
        // The mark is set before the bytes are taken, so that putbackToMark() leads back to the
        // first byte of the tag. Both the long length below and an invalid tag in readSubElement
        // need this.
        file.markSet = true;
        file.readSinceMark = 0;
        std::memcpy(header, bytes, 8);
        file.takeHeld(8);
    } else {
        stream.setPutbackMark();
        stream.readBytes(header, 8);
        if (stream.getCondition() != DC_Normal)
            return stream.getCondition();
    }
    const DcmByteOrder order = xfer.getByteOrder();
    DcmTag tagRead(headerUint16(header, order), headerUint16(header + 2, order));

    Uint32 valueLength = 0;
    // Tags with EVR_na, the item and delimitation tags, carry no VR even in explicit VR syntaxes:
    // their 4-byte length follows the tag directly, as in implicit VR.
    if (!xfer.isExplicitVR() || tagRead.getEVR() == EVR_na) {
        valueLength = headerUint32(header + 4, order);
        bytesRead = 8;
    } else {
        // The two bytes become a string of their own before they are looked
        // up: the VR table compares names as NUL-terminated text.
        const char vrName[3] = {static_cast<char>(header[4]), static_cast<char>(header[5]), 0};
        DcmValueRepresentation vr;
        vr.setFromName(vrName);
        const bool longLength = vr.usesExtendedLength();
        if (!vr.isStandard())
            warnNonStandardVR(tagRead, vrName, longLength);
        tagRead.setVR(vr);
        // With a long length, bytes 6 and 7 of the header are reserved and already taken, so the
        // next four bytes are the length: 8 + 4 = 12. If these four are not there yet, the first
        // eight go back as well and bytesRead returns to 0, so a later call reads the header anew
        // from its tag.
        if (longLength) {
            // The size of the length field follows the VR read, never the
            // VR the element would be written with.
            const DcmCondition room = stream.checkAvailable(4);
            if (room != DC_Normal) {
                stream.putbackToMark();
                bytesRead = 0;
                return headerCutShort(stream, room);
            }
            stream.readBytes(&valueLength, 4);
            if (stream.getCondition() != DC_Normal)
                return stream.getCondition();
            dcmSwapBytes(dcmLocalByteOrder, order, &valueLength, 4, 4);
            bytesRead = 12;
        } else {
            valueLength = headerUint16(header + 6, order);
            bytesRead = 8;
        }
    }
    reportOddLength(tagRead, valueLength);
    newTag = tagRead;
    newLength = valueLength;
    return DC_Normal;
}

// Reads one element header, either completely or not at all when bytes are lacking. With 8 bytes
// available readWholeHeader does it; otherwise the header is taken piece by piece, asking before
// each piece. At the end of the data, no bytes left gives DC_EndOfStream, while for instance 3
// leftover bytes give DC_InvalidStream through headerCutShort.
DcmCondition DcmItem::readTagAndLength(DcmStream& stream, DcmTransferSyntaxId syntax,
                                       DcmTag& newTag, Uint32& newLength, Uint32& bytesRead)
{
    bytesRead = 0;
    newLength = 0;
    const DcmTransferSyntax xfer(syntax);
    if (xfer.getByteOrder() == BO_Unknown)
        return DC_IllegalCall;
    const bool explicitVR = xfer.isExplicitVR();
    if (stream.checkAvailable(8) == DC_Normal)
        return readWholeHeader(stream, xfer, newTag, newLength, bytesRead);
    // The first piece: 4 bytes of tag, and in explicit VR 2 more for the VR, which must be known
    // before the size of the length field is.
    DcmCondition room = stream.checkAvailable(explicitVR ? 6 : 4);
    if (room != DC_Normal)
        return headerCutShort(stream, room);

    stream.setPutbackMark();
    Uint16 numbers[2] = {0, 0};
    stream.readBytes(numbers, 4);
    if (stream.getCondition() != DC_Normal)
        return stream.getCondition();
    dcmSwapBytes(dcmLocalByteOrder, xfer.getByteOrder(), numbers, 4, 2);
    bytesRead = 4;
    DcmTag tagRead(numbers[0], numbers[1]);

    // withVR stays false for implicit VR and for item and delimitation tags. It then decides alone
    // that the length has 4 bytes, and longLength is not looked at.
    bool withVR = false;
    bool longLength = true;
    if (explicitVR && tagRead.getEVR() != EVR_na) {
        // The two bytes become a string of their own before they are looked
        // up: the VR table compares names as NUL-terminated text.
        char vrName[3] = {0, 0, 0};
        stream.readBytes(vrName, 2);
        if (stream.getCondition() != DC_Normal)
            return stream.getCondition();
        bytesRead += 2;
        withVR = true;
        DcmValueRepresentation vr;
        vr.setFromName(vrName);
        longLength = vr.usesExtendedLength();
        if (!vr.isStandard())
            warnNonStandardVR(tagRead, vrName, longLength);
        tagRead.setVR(vr);
    }

    // The size of the length field follows the VR read, never the VR the
    // element would be written with.
    const Uint32 headerSize = (withVR && longLength) ? 12 : 8;
    // Asks for the whole rest of the header before taking any of it. If it is not there, the
    // stream returns to the tag, so a header is not left half read between two calls.
    room = stream.checkAvailable(headerSize - bytesRead);
    if (room != DC_Normal) {
        stream.putbackToMark();
        bytesRead = 0;
        return headerCutShort(stream, room);
    }

    Uint32 valueLength = 0;
    if (!withVR) {
        stream.readBytes(&valueLength, 4);
        dcmSwapBytes(dcmLocalByteOrder, xfer.getByteOrder(), &valueLength, 4, 4);
        bytesRead += 4;
    } else if (longLength) {
        Uint16 reserved = 0;
        stream.readBytes(&reserved, 2);
        stream.readBytes(&valueLength, 4);
        dcmSwapBytes(dcmLocalByteOrder, xfer.getByteOrder(), &valueLength, 4, 4);
        bytesRead += 6;
    } else {
        Uint16 shortLength = 0;
        stream.readBytes(&shortLength, 2);
        dcmSwapBytes(dcmLocalByteOrder, xfer.getByteOrder(), &shortLength, 2, 2);
        valueLength = shortLength;
        bytesRead += 2;
    }
    if (stream.getCondition() != DC_Normal)
        return stream.getCondition();

    reportOddLength(tagRead, valueLength);
    newTag = tagRead;
    newLength = valueLength;
    return DC_Normal;
}

// Makes the element for a header just read, puts it into the item and starts reading its value. If
// no element can be made, pendingElement stays null, and readElements uses that to tell a
// delimitation tag from an error inside an element. If the value is not finished, the element
// stays pending and continueSubElement goes on with it.
DcmCondition DcmItem::readSubElement(DcmStream& stream, DcmTag& newTag, Uint32 newLength,
                                     DcmTransferSyntaxId syntax, DcmGroupLengthMode groupLengthMode,
                                     Uint32 maxReadLength)
{
    DcmElement* element = nullptr;
    DcmCondition result = dcmCreateElement(element, newTag, newLength);
    // The messages name the tag as "(gggg,eeee)"; the text is made only
    // for a message, since every element passes here.
    if (result == DC_InvalidTag && element == nullptr) {
        // Only for an invalid tag does the stream go back to before the header. For a delimitation
        // tag and for other failures the header stays consumed and just the mark is removed.
        stream.putbackToMark();
        FndString text;
        std::cerr << "Warning: DcmItem::readSubElement(): parse error occurred: "
                  << newTag.toString(text).c_str() << std::endl;
        return DC_InvalidTag;
    }
    if (result != DC_Normal || element == nullptr) {
        stream.clearPutbackMark();
        delete element;
        if (result == DC_Normal)
            result = DC_MemoryExhausted;
        // DC_ItemEnd is the regular end of an item with undefined length, so it is passed on
        // without a message.
        if (result != DC_ItemEnd) {
            FndString text;
            std::cerr << "Error: DcmItem::readSubElement(): cannot create SubElement: "
                      << newTag.toString(text).c_str() << std::endl;
        }
        return result;
    }
    stream.clearPutbackMark();

    // A second element with a tag already in the item is read all the same,
    // so that the stream stays in step, and then dropped: the item keeps
    // the first one.
    const DcmCondition inserted = insert(element, false);
    pendingElement = element;
    // From here on a refused element is owned through pendingElement alone, and dropPendingElement
    // deletes it. The DC_DoubledTag that insert left in condition is overwritten when read()
    // stores its own result.
    pendingIsDuplicate = (inserted != DC_Normal);
    if (pendingIsDuplicate) {
        FndString text;
        std::cerr << "Warning: DcmItem::readSubElement(): element " << newTag.toString(text).c_str()
                  << " occurs more than once: the first one is kept" << std::endl;
    }
    element->beginTransfer();
    result = element->read(stream, syntax, groupLengthMode, maxReadLength);
    if (result == DC_Normal)
        finishPendingElement();
    return result;
}

namespace {

// The VRs whose classes read their value through the element's own read,
// which takes a value held whole in one piece.  Sequences, the OB/OW family
// and the unknown VRs have reads of their own, and the VRs the dictionary
// leaves open (US or SS, ...) take their class from other rules.
bool isPlainValueVR(DcmVRCode vr)
{
    switch (vr) {
    case EVR_AE: case EVR_AS: case EVR_CS: case EVR_DA: case EVR_DS: case EVR_DT: case EVR_IS:
    case EVR_LO: case EVR_LT: case EVR_PN: case EVR_SH: case EVR_ST: case EVR_TM: case EVR_UI:
    case EVR_UT: case EVR_AT: case EVR_FL: case EVR_FD: case EVR_SL: case EVR_SS: case EVR_US:
    case EVR_UL:
        return true;
    default:
        return false;
    }
}

} // namespace

// Reads one element in a single step when the file buffer holds both its header and its value.
// False means that nothing was taken from the stream or added to the item, so the caller must read
// the element the ordinary way. True means that the header was taken and the element is in the
// list; result then says whether the value was accepted.
bool DcmItem::readHeldElement(DcmFileStream& file, const DcmTransferSyntax& xfer, Uint32 maxReadLength,
                              Uint32& bytesRead, DcmCondition& result)
{
    const DcmByteOrder order = xfer.getByteOrder();
    Uint32 held = 0;
    const Uint8* bytes = file.heldBytes(held);
    if (held < 8 || order == BO_Unknown || pendingElement != nullptr || file.descriptor < 0)
        return false;

    // The header as readWholeHeader decodes it; every case that one would
    // report on (an odd length, a VR outside the standard) goes there.  In
    // explicit VR the VR read decides before the dictionary is asked.
    const Uint16 group = headerUint16(bytes, order);
    // Item and delimitation tags have group 0xFFFE and no element class of their own; the ordinary
    // path turns them into conditions.
    if (group == 0xFFFE)
        return false;
    const Uint16 elementNumber = headerUint16(bytes + 2, order);
    Uint32 headerSize = 8;
    Uint32 valueLength = 0;
    DcmValueRepresentation vr;
    if (!xfer.isExplicitVR()) {
        valueLength = headerUint32(bytes + 4, order);
    } else {
        const char vrName[3] = {static_cast<char>(bytes[4]), static_cast<char>(bytes[5]), 0};
        vr.setFromName(vrName);
        if (!isPlainValueVR(vr.getCode()))
            return false;
        if (vr.usesExtendedLength()) {
            if (held < 12)
                return false;
            valueLength = headerUint32(bytes + 8, order);
            headerSize = 12;
        } else {
            valueLength = headerUint16(bytes + 6, order);
        }
    }
    // The subtraction cannot wrap, since held is at least 8, and at least 12 for the long header.
    // With 20 bytes held and a header of 8, a length of 12 passes and 14 does not. An undefined
    // length is an odd number and fails at the first test.
    if ((valueLength & 1) != 0 || valueLength > maxReadLength || valueLength > held - headerSize)
        return false;
    DcmTag tagRead(group, elementNumber);
    if (tagRead.getEVR() == EVR_na)
        return false;
    // In explicit VR the VR from the stream replaces the dictionary's, and it was checked above.
    // In implicit VR the dictionary's is the only one, so it is checked here.
    if (xfer.isExplicitVR())
        tagRead.setVR(vr);
    else if (!isPlainValueVR(tagRead.getEVR()))
        return false;
    // A tag at or before the last one is for insert to place or refuse.
    DcmObject* last = elementList.seek(LP_Last);
    // A strictly greater tag can be appended directly: the order and the uniqueness that insert
    // guarantees hold without a search.
    if (last != nullptr && !(last->getTag().getTagId() < tagRead.getTagId()))
        return false;
    DcmElement* element = nullptr;
    if (dcmCreateElement(element, tagRead, valueLength) != DC_Normal || element == nullptr) {
        delete element;
        return false;
    }
    if (elementList.append(element) == nullptr) {
        delete element;
        return false;
    }

    // What the two steps leave in the stream: the header taken (in the
    // pieces readWholeHeader takes it) and no putback mark.
    file.markSet = false;
    file.readSinceMark = 0;
    file.takeHeld(8);
    if (headerSize == 12)
        file.takeHeld(4);
    bytesRead = headerSize;
    // Set before the value is taken, as on the ordinary path. Should the value fail, the element
    // is still marked as under way.
    lastElementComplete = false;
    condition = DC_Normal;
    pendingElement = element;
    pendingIsDuplicate = false;
    element->beginTransfer();
    // The value as the element's own read takes one that the buffer holds
    // whole, without its questions to the stream: all of them were
    // answered above.
    if (element->takeWholeValue(bytes + headerSize, order)) {
        file.takeHeld(valueLength);
        result = DC_Normal;
        finishPendingElement();
    } else {
        result = element->getCondition();
    }
    return true;
}

// Goes on with readHeldElement for as long as whole elements lie in the buffer, without returning
// to the checks in readElements. It stops at the item's length, at the first element that needs
// the ordinary path, at a failure, or, with metaGroupOnly, before an element that is not of the
// meta group.
void DcmItem::readHeldElementsAfter(DcmFileStream& file, const DcmTransferSyntax& xfer, Uint32 maxReadLength,
                                    bool metaGroupOnly, DcmCondition& result)
{
    Uint32 headerBytes = 0;
    while (result == DC_Normal) {
        // Counted anew from the file position, which covers header and value together. The return
        // below leaves lastElementComplete false, so a caller that gets DC_Normal has to set it,
        // as readElements does.
        transferredBytes = file.position - startPosition;
        if (length != DCM_UndefinedLength && transferredBytes >= length)
            return;
        lastElementComplete = true;
        if (metaGroupOnly) {
            Uint32 held = 0;
            const Uint8* next = file.heldBytes(held);
            // The two bytes of the group number are enough to decide, but without them the
            // decision is left to the caller's path.
            if (held < 2 || !beginsMetaGroup(next))
                return;
        }
        if (!readHeldElement(file, xfer, maxReadLength, headerBytes, result))
            return;
    }
}

// The return value says whether a header was taken, not whether all went well: with false, result
// explains why there was none and the item's state is unchanged, so the header can be tried again
// later. With true, result comes from making or reading the element.
bool DcmItem::readHeaderAndSubElement(DcmStream& stream, DcmTransferSyntaxId syntax,
                                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength,
                                      DcmCondition& result)
{
    DcmTag newTag;
    Uint32 newLength = 0;
    Uint32 headerBytes = 0;
    result = readTagAndLength(stream, syntax, newTag, newLength, headerBytes);
    if (result != DC_Normal)
        return false;
    transferredBytes += headerBytes;
    // Before the value is read, so that a read interrupted inside the value resumes with
    // continueSubElement and does not look for a new header.
    lastElementComplete = false;
    result = readSubElement(stream, newTag, newLength, syntax, groupLengthMode, maxReadLength);
    return true;
}

DcmCondition DcmItem::continueSubElement(DcmStream& stream, DcmTransferSyntaxId syntax,
                                         DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    // The element under way was taken out of the item meanwhile: the rest
    // of its value cannot be placed.
    if (pendingElement == nullptr)
        return DC_IllegalCall;
    const DcmCondition result = pendingElement->read(stream, syntax, groupLengthMode, maxReadLength);
    if (result == DC_Normal)
        finishPendingElement();
    return result;
}

// The loop that fills the item, started or resumed by read(). It runs until the explicit length is
// used up, the item's own delimiter is met, the data end, or an element returns something other
// than DC_Normal. Results not treated specially here, such as a stream that has to wait for data,
// go back unchanged; the members keep the place for the next call.
DcmCondition DcmItem::readElements(DcmStream& stream, DcmTransferSyntaxId syntax,
                                   DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    DcmCondition result = DC_Normal;
    bool ownDelimiter = false;
    DcmFileStream* file =
        typeid(stream) == typeid(DcmFileStream) ? static_cast<DcmFileStream*>(&stream) : nullptr;
    const DcmTransferSyntax xfer(syntax);
    // The last condition keeps the loop going for an element still under way even if the count has
    // already reached the item's length.
    while (result == DC_Normal
           && (length == DCM_UndefinedLength || transferredBytes < length || !lastElementComplete)) {
        bool fromElement = true;
        Uint32 heldHeaderBytes = 0;
        if (lastElementComplete && file != nullptr
            && readHeldElement(*file, xfer, maxReadLength, heldHeaderBytes, result)) {
            readHeldElementsAfter(*file, xfer, maxReadLength, false, result);
        } else if (lastElementComplete) {
            // Asked only between two elements, where the end of the data may be the regular end of
            // the item. An end inside an element is turned into an error further down.
            if (dcmStreamAtEnd(stream)) {
                result = DC_EndOfStream;
                break;
            }
            if (!readHeaderAndSubElement(stream, syntax, groupLengthMode, maxReadLength, result))
                break;
            // No element made: the header was a delimitation or item tag.
            if (result != DC_Normal && pendingElement == nullptr) {
                fromElement = false;
                lastElementComplete = true;
                // Remembers that the delimiter was read at this item's own level. Without this, a
                // DC_ItemEnd that came out of an element's value could end the item as if it were
                // complete.
                ownDelimiter = (result == DC_ItemEnd);
            }
        } else {
            result = continueSubElement(stream, syntax, groupLengthMode, maxReadLength);
        }
        if (result == DC_Normal) {
            lastElementComplete = true;
        } else if (fromElement && (result == DC_ItemEnd || result == DC_SequenceEnd)) {
            // A delimitation item that no sequence inside could place.
            result = DC_CorruptedData;
        } else if (fromElement && result == DC_EndOfStream) {
            // The header was there, the value is not.
            result = DC_InvalidStream;
        }
        // Taken from the stream position, so values and nested items are counted too. This
        // replaces the sum that readHeaderAndSubElement kept for the header.
        transferredBytes = stream.tell() - startPosition;
        if (result == DC_Normal && stream.getCondition() != DC_Normal)
            result = stream.getCondition();
    }

    // An end between elements is success only for a container that is meant to run to the end of
    // the stream. An item inside a sequence has to end by its length or its delimiter.
    if (result == DC_EndOfStream) {
        if (endsWithStream())
            return DC_Normal;
        FndString text;
        std::cerr << "Error: DcmItem::read(): item " << tag.toString(text).c_str()
                  << " ends before its value is complete" << std::endl;
        return DC_InvalidStream;
    }
    // An item accepts its delimiter here even if it has an explicit length.
    if (result == DC_ItemEnd && ownDelimiter) {
        if (!endsWithStream())
            return DC_Normal;
        // A data set has no delimiter: what follows would be lost unread.
        std::cerr << "Error: DcmItem::read(): item delimitation item outside an item" << std::endl;
        return DC_CorruptedData;
    }
    return result;
}

// Starts a read or carries on an interrupted one; call it repeatedly until transferState is
// TRS_Ready. The start position is noted only in TRS_Init, because every later byte count is
// measured from it and a resumed call must not move it.
DcmCondition DcmItem::read(DcmStream& stream, DcmTransferSyntaxId syntax,
                           DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    if (!readMayProceed(stream))
        return condition;
    if (DcmTransferSyntax(syntax).getByteOrder() == BO_Unknown) {
        condition = DC_IllegalCall;
        return condition;
    }
    if (transferState == TRS_Init) {
        startPosition = stream.tell();
        transferredBytes = 0;
        dropPendingElement();
        transferState = TRS_InWork;
    }
    condition = readElements(stream, syntax, groupLengthMode, maxReadLength);
    if (condition == DC_Normal)
        transferState = TRS_Ready;
    return condition;
}

void DcmItem::startWritingElements()
{
    writeCursor = nextInContainer(nullptr);
}

// Writes the elements from writeCursor on and stores there the one that could not be finished. If
// the cursor is null or no longer in the list, the walk starts at the first element; that repeats
// nothing, since elements in TRS_Ready are skipped.
DcmCondition DcmItem::writeElements(DcmStream& stream, DcmTransferSyntaxId syntax,
                                    DcmLengthEncoding encoding)
{
    DcmObject* start = seekElement(writeCursor) ? writeCursor : nextInContainer(nullptr);
    for (DcmObject* o = start; o != nullptr; o = nextInContainer(o)) {
        if (o->getTransferState() == TRS_Ready)
            continue;
        const DcmCondition result = o->write(stream, syntax, encoding);
        if (result != DC_Normal) {
            writeCursor = o;
            return result;
        }
    }
    writeCursor = nullptr;
    return DC_Normal;
}

// Writes tag and length, then the elements, then a delimitation item if the length is undefined.
// After an interruption, the next call skips the header because transferState is already
// TRS_InWork.
DcmCondition DcmItem::write(DcmStream& stream, DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    DcmCondition answer = DC_Normal;
    if (!writeMayProceed(stream, answer))
        return answer;
    const DcmTransferSyntax xfer(syntax);

    if (transferState == TRS_Init) {
        // Room for the whole header is asked for before a byte is written. If it is lacking, the
        // answer is returned without being stored in condition, and transferState stays TRS_Init,
        // so the next call begins with the header again.
        const DcmCondition room = stream.checkAvailable(ItemHeaderSize);
        if (room != DC_Normal)
            return room;
        if (xfer.getByteOrder() == BO_Unknown) {
            condition = DC_IllegalCall;
            return condition;
        }
        // The member length is set here and read again after the elements, to decide on the
        // delimiter. The encoding passed to the call that writes the header therefore settles how
        // the item ends.
        length = (encoding == LEN_Undefined) ? DCM_UndefinedLength : getLength(syntax, encoding);
        condition = writeTag(stream, tag, syntax);
        if (condition != DC_Normal)
            return condition;
        // A copy is swapped, because length itself must stay in local byte order for that later
        // comparison.
        Uint32 lengthField = length;
        dcmSwapBytes(xfer.getByteOrder(), dcmLocalByteOrder, &lengthField, 4, 4);
        stream.writeBytes(&lengthField, 4);
        condition = stream.getCondition();
        if (condition != DC_Normal)
            return condition;
        startWritingElements();
        transferState = TRS_InWork;
    }

    condition = writeElements(stream, syntax, encoding);
    if (condition != DC_Normal)
        return condition;
    if (length == DCM_UndefinedLength) {
        condition = writeDelimitationItem(stream, DCM_ItemDelimitationItem, syntax);
        if (condition != DC_Normal)
            return condition;
    }
    transferState = TRS_Ready;
    return condition;
}

// Deletes the elements and gives up an unfinished read. Pointers obtained from getElement() are
// invalid afterwards.
DcmCondition DcmItem::clear()
{
    deleteElements();
    length = 0;
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmItem::verify(bool autoCorrect)
{
    return containerVerify(autoCorrect);
}

DcmCondition DcmItem::nextInTree(DcmObjectStack& stack, bool intoSub)
{
    return containerNextInTree(stack, intoSub);
}

DcmCondition DcmItem::search(const DcmTagId& searched, DcmObjectStack& stack,
                             DcmSearchMode mode, bool searchIntoSub)
{
    return containerSearch(searched, stack, mode, searchIntoSub);
}

DcmCondition DcmItem::collectErrors(DcmObjectStack& stack)
{
    return containerCollectErrors(stack);
}

DcmCondition DcmItem::loadAllValues()
{
    return loadAllValuesIn(elementList);
}

void DcmItem::removeGroupLengths()
{
    // By position, so that neither a sequence's own pass nor a removal
    // costs a search for the place again.
    Uint32 n = 0;
    // After a removal the next element moves to position n, so n is not advanced; stepping on
    // would skip it. Of two group lengths at positions 3 and 4, the second is at 3 after the first
    // is gone.
    while (n < elementList.card()) {
        DcmElement* element = static_cast<DcmElement*>(elementList.seekTo(n));
        if (element->getTag().getTagId().getElement() == 0x0000) {
            delete remove(element);
            continue;
        }
        if (element->ident() == EVR_SQ) {
            DcmSequenceOfItems* sequence = dcmExactCast<DcmSequenceOfItems>(element);
            if (sequence != nullptr)
                sequence->addGroupLengthElements(GL_Without, PAD_NoChange, TS_Unknown, LEN_Explicit, 0, 0, 0);
        }
        ++n;
    }
}

// Removes, adds or recomputes group lengths, and removes or adds trailing padding, in this item
// and in its sequences. One walk over the sorted list sums each group and stores the sum when the
// next group begins; padding is worked out last, because it depends on the final length. Elements
// may be deleted or replaced, so pointers to group lengths and padding held elsewhere become
// invalid.
DcmCondition DcmItem::addGroupLengthElements(DcmGroupLengthMode gl, DcmPaddingMode pad,
                                             DcmTransferSyntaxId syntax, DcmLengthEncoding encoding,
                                             Uint32 padLength, Uint32 subPadLength,
                                             Uint32 instanceLength)
{
    if (pad == PAD_With && ((padLength & 1) != 0 || (subPadLength & 1) != 0))
        return DC_IllegalCall;
    const bool computing = (gl == GL_With || gl == GL_Recalc);
    // Sums and padding are encoded lengths, and these depend on the transfer syntax, so neither
    // can be computed without one.
    if ((computing || pad == PAD_With) && syntax == TS_Unknown)
        return DC_IllegalCall;
    if (gl == GL_NoChange && pad == PAD_NoChange)
        return DC_Normal;
    if (elementList.empty())
        return DC_Normal;
    if (gl == GL_Without && pad == PAD_NoChange) {
        removeGroupLengths();
        return DC_Normal;
    }

    // GL_With also removes the old group lengths; new ones are then added for each group that has
    // other elements. GL_Recalc keeps the existing ones, refreshes their values and adds none.
    const bool removingGroupLengths = (gl == GL_With || gl == GL_Without);
    const Uint32 sequenceHeader = DcmTransferSyntax(syntax).getTagHeaderSize(EVR_SQ);
    bool havePrevious = false;
    Uint16 previousGroup = 0;
    DcmElement* pendingGroupLength = nullptr;
    DcmElement* paddingGroupLength = nullptr;
    Uint32 sum = 0;

    DcmObject* o = elementList.seek(LP_First);
    while (o != nullptr) {
        DcmElement* element = static_cast<DcmElement*>(o);
        const DcmTagId id = element->getTag().getTagId();

        // The ident first: it is one virtual call, where a cast may walk the
        // class hierarchy of every element.
        DcmSequenceOfItems* sequence =
            element->ident() == EVR_SQ ? dcmExactCast<DcmSequenceOfItems>(element) : nullptr;
        if (sequence != nullptr) {
            // Sequences come first, because their encoded length enters the group sum below and
            // changes with the group lengths and padding added inside them. Items inside are
            // padded to subPadLength, which is passed on for deeper levels too.
            const DcmCondition result = sequence->addGroupLengthElements(
                gl, pad, syntax, encoding, subPadLength, subPadLength, instanceLength + sequenceHeader);
            if (result != DC_Normal)
                return result;
            seekElement(element);
        }

        const bool isGroupLength = (id.getElement() == 0x0000);
        if ((removingGroupLengths && isGroupLength)
            || (pad != PAD_NoChange && id == DCM_DataSetTrailingPadding)) {
            DcmElement* removed = remove(element);
            delete removed;
            // remove() has left the following node current, so the walk goes on there without a
            // further step.
            o = elementList.get();
            continue;
        }

        if (computing) {
            // Suppose group 0008 holds elements of 18 and 26 encoded bytes. At the first one a
            // group length is added and sum set to 0; the walk then visits both elements, giving
            // 44, and 44 is stored when group 0010 begins. The group length does not count itself,
            // because it only opens the sum.
            if (havePrevious && id.getGroup() == previousGroup) {
                sum += element->getEncodedLength(syntax, encoding);
            } else {
                DcmElement* current = element;
                const DcmTag lengthTag(DcmTagId(id.getGroup(), 0x0000), DcmValueRepresentation(EVR_UL));
                // Reached with GL_Recalc only, since GL_With has removed every group length before
                // this point. The value has to be a DcmUnsignedLong for putUint32 below to store
                // the sum.
                if (isGroupLength && element->ident() != EVR_UL) {
                    DcmElement* replacement = new (std::nothrow) DcmUnsignedLong(lengthTag, 0);
                    if (replacement == nullptr)
                        return DC_MemoryExhausted;
                    delete remove(element);
                    // After the removal the following node is current, so inserting before it puts
                    // the replacement in the old place.
                    elementList.insert(replacement, LP_Previous);
                    std::cerr << "Info: DcmItem::addGroupLengthElements() Group Length found, which "
                                 "was not from type UL - corrected."
                              << std::endl;
                    current = replacement;
                } else if (gl == GL_With) {
                    DcmElement* added = new (std::nothrow) DcmUnsignedLong(lengthTag, 0);
                    if (added == nullptr)
                        return DC_MemoryExhausted;
                    seekElement(element);
                    elementList.insert(added, LP_Previous);
                    current = added;
                }
                // Stores the finished sum of the previous group; this must happen before sum is
                // reset and pendingGroupLength moves on to the new group.
                if (pendingGroupLength != nullptr)
                    pendingGroupLength->putUint32(sum, 0);
                sum = 0;
                const bool currentIsGroupLength = (current->getETag() == 0x0000);
                // Null if the group has no group length, as can happen with GL_Recalc. Its
                // elements are still summed, but the sum is then dropped.
                pendingGroupLength = currentIsGroupLength ? current : nullptr;
                previousGroup = id.getGroup();
                havePrevious = true;
                if (pad == PAD_With && id.getGroup() == 0xFFFC && currentIsGroupLength)
                    paddingGroupLength = current;
                // The walk continues from the group length and not from the element it was put
                // before. With GL_With the next step therefore visits that first element again,
                // now as a member of a known group, and its length is added.
                element = current;
            }
        }
        // The steps above may have moved the list's current node, and LP_Next counts from it.
        seekElement(element);
        o = elementList.seek(LP_Next);
    }
    // No further group follows the last one to trigger its store, so it is done here.
    if (computing && pendingGroupLength != nullptr)
        pendingGroupLength->putUint32(sum, 0);

    if (pad == PAD_With && padLength != 0) {
        const Uint32 total = (ident() == EVR_dataset)
                                 ? instanceLength + getEncodedLength(syntax, encoding)
                                 : getLength(syntax, encoding);
        // The bytes missing to the next multiple of padLength. With padLength 512 and total 1000,
        // 1000 % 512 is 488 and n is 24. If total is already a multiple, n equals padLength and no
        // padding is added.
        Uint32 n = padLength - total % padLength;
        if (n != padLength) {
            DcmElement* padding =
                new (std::nothrow) DcmOtherByteOtherWord(DcmTag(DCM_DataSetTrailingPadding), 0);
            if (padding == nullptr)
                return DC_MemoryExhausted;
            // Still empty, the element's encoded length is that of its header alone. The header is
            // part of the padding: with 24 bytes missing and a header of 12, the value gets 12
            // zeros. If only 4 are missing the header does not fit, so n grows to 516 and the
            // value gets 504. If n equals the header size, the element stays empty.
            const Uint32 header = padding->getEncodedLength(syntax, encoding);
            while (n < header)
                n += padLength;
            n -= header;
            if (n > 0) {
                const std::vector<Uint8> zeros(n, 0);
                padding->putUint8Array(zeros.data(), n);
            }
            if (insert(padding, false) != DC_Normal) {
                // The item did not take the element, so it still belongs to this method.
                delete padding;
            } else if (paddingGroupLength != nullptr) {
                // The group length of group 0xFFFC was stored before the padding existed, so the
                // padding's encoded length, header included, is added to it now.
                Uint32 value = 0;
                paddingGroupLength->getUint32(value, 0);
                paddingGroupLength->putUint32(value + padding->getEncodedLength(syntax, encoding), 0);
            }
        }
    }
    return DC_Normal;
}

namespace {

// A copy made with the copy constructor of Class.  fits is false when the
// source is no Class: an object whose ident and class disagree is never
// taken for what it is not.
template <class Class>
DcmObject* copyOfClass(const DcmObject* source, bool& fits)
{
    const Class* typed = dynamic_cast<const Class*>(source);
    fits = (typed != nullptr);
    return typed == nullptr ? nullptr : new (std::nothrow) Class(*typed);
}

// A copy made with the constructor of Class that takes any element and
// checks the source's ident itself.
template <class Class>
DcmObject* copyOfElement(const DcmObject* source, bool& fits)
{
    const DcmElement* element = dynamic_cast<const DcmElement*>(source);
    fits = (element != nullptr);
    return element == nullptr ? nullptr : new (std::nothrow) Class(*element);
}

} // namespace

// Makes a copy of the class that fits the source's ident; the caller owns it. Null comes back for
// a null source, for an ident that is no element, for an object whose class does not match its
// ident, and when memory runs out. A warning is written only in the second and third of these
// cases, where fits stays false.
DcmObject* DcmItem::copyDcmObject(DcmObject* source)
{
    if (source == nullptr)
        return nullptr;
    DcmObject* copy = nullptr;
    bool fits = false;
    switch (source->ident()) {
    case EVR_AE: copy = copyOfClass<DcmApplicationEntity>(source, fits); break;
    case EVR_AS: copy = copyOfClass<DcmAgeString>(source, fits); break;
    case EVR_AT: copy = copyOfElement<DcmAttributeTag>(source, fits); break;
    case EVR_CS: copy = copyOfClass<DcmCodeString>(source, fits); break;
    case EVR_DA: copy = copyOfClass<DcmDate>(source, fits); break;
    case EVR_DS: copy = copyOfClass<DcmDecimalString>(source, fits); break;
    case EVR_DT: copy = copyOfClass<DcmDateTime>(source, fits); break;
    case EVR_FL: copy = copyOfElement<DcmFloatingPointSingle>(source, fits); break;
    case EVR_FD: copy = copyOfElement<DcmFloatingPointDouble>(source, fits); break;
    case EVR_IS: copy = copyOfClass<DcmIntegerString>(source, fits); break;
    case EVR_LO: copy = copyOfClass<DcmLongString>(source, fits); break;
    case EVR_LT: copy = copyOfClass<DcmLongText>(source, fits); break;
    case EVR_OB:
    case EVR_OW:
    case EVR_ox:
    case EVR_UNKNOWN:
    case EVR_UN:
    case EVR_UNKNOWN_2BYTE:
        copy = copyOfElement<DcmOtherByteOtherWord>(source, fits);
        break;
    case EVR_PN: copy = copyOfClass<DcmPersonName>(source, fits); break;
    case EVR_SH: copy = copyOfClass<DcmShortString>(source, fits); break;
    case EVR_SL: copy = copyOfElement<DcmSignedLong>(source, fits); break;
    case EVR_SQ: copy = copyOfClass<DcmSequenceOfItems>(source, fits); break;
    case EVR_SS: copy = copyOfElement<DcmSignedShort>(source, fits); break;
    case EVR_ST: copy = copyOfClass<DcmShortText>(source, fits); break;
    case EVR_TM: copy = copyOfClass<DcmTime>(source, fits); break;
    case EVR_UI: copy = copyOfClass<DcmUniqueIdentifier>(source, fits); break;
    case EVR_UL: copy = copyOfElement<DcmUnsignedLong>(source, fits); break;
    case EVR_US:
    case EVR_xs:
        copy = copyOfElement<DcmUnsignedShort>(source, fits);
        break;
    case EVR_up: copy = copyOfElement<DcmUnsignedLongOffset>(source, fits); break;
    case EVR_PixelData: copy = copyOfClass<DcmPixelData>(source, fits); break;
    case EVR_OverlayData: copy = copyOfClass<DcmOverlayData>(source, fits); break;
    case EVR_UT: copy = copyOfClass<DcmUnlimitedText>(source, fits); break;
    default:
        // Items, data sets, files, pixel sequences and items: no element.
        break;
    }
    if (!fits) {
        std::cerr << "Warning: DcmItem::copyDcmObject(): unsupported Element(" << std::hex << source->getGTag()
                  << "," << source->getETag() << std::dec << ") with ident()="
                  << DcmValueRepresentation(source->ident()).getName() << " found." << std::endl;
    }
    return copy;
}

// Chooses the element class from the tag's VR and, for some VRs, from the tag itself or the
// length. The caller owns the new element; out is null unless the result is DC_Normal.
// Delimitation tags make no element but come back as DC_ItemEnd or DC_SequenceEnd, which is how
// the read loops learn of them.
DcmCondition dcmCreateElement(DcmElement*& out, const DcmTag& tag, Uint32 length)
{
    out = nullptr;
    const DcmVRCode vr = tag.getEVR();
    DcmElement* made = nullptr;
    switch (vr) {
    case EVR_AE: made = new (std::nothrow) DcmApplicationEntity(tag, length); break;
    case EVR_AS: made = new (std::nothrow) DcmAgeString(tag, length); break;
    case EVR_CS: made = new (std::nothrow) DcmCodeString(tag, length); break;
    case EVR_DA: made = new (std::nothrow) DcmDate(tag, length); break;
    case EVR_DS: made = new (std::nothrow) DcmDecimalString(tag, length); break;
    case EVR_DT: made = new (std::nothrow) DcmDateTime(tag, length); break;
    case EVR_IS: made = new (std::nothrow) DcmIntegerString(tag, length); break;
    case EVR_LO: made = new (std::nothrow) DcmLongString(tag, length); break;
    case EVR_LT: made = new (std::nothrow) DcmLongText(tag, length); break;
    case EVR_PN: made = new (std::nothrow) DcmPersonName(tag, length); break;
    case EVR_SH: made = new (std::nothrow) DcmShortString(tag, length); break;
    case EVR_ST: made = new (std::nothrow) DcmShortText(tag, length); break;
    case EVR_TM: made = new (std::nothrow) DcmTime(tag, length); break;
    case EVR_UI: made = new (std::nothrow) DcmUniqueIdentifier(tag, length); break;
    case EVR_UT: made = new (std::nothrow) DcmUnlimitedText(tag, length); break;
    case EVR_AT: made = new (std::nothrow) DcmAttributeTag(tag, length); break;
    case EVR_FL: made = new (std::nothrow) DcmFloatingPointSingle(tag, length); break;
    case EVR_FD: made = new (std::nothrow) DcmFloatingPointDouble(tag, length); break;
    case EVR_SL: made = new (std::nothrow) DcmSignedLong(tag, length); break;
    case EVR_SS: made = new (std::nothrow) DcmSignedShort(tag, length); break;
    case EVR_US:
    case EVR_xs:
        made = new (std::nothrow) DcmUnsignedShort(tag, length);
        break;
    case EVR_UL:
    case EVR_up: {
        // Offsets of directory records are "up" in the dictionary and UL in
        // an explicit VR header.
        const DcmTag known(tag.getTagId());
        // The offset element is built with the dictionary's tag and not with the one passed in, so
        // it has the VR "up" even when the header said UL.
        if (known.getEVR() == EVR_up)
            made = new (std::nothrow) DcmUnsignedLongOffset(known, length);
        else
            made = new (std::nothrow) DcmUnsignedLong(tag, length);
        break;
    }
    case EVR_SQ:
        made = new (std::nothrow) DcmSequenceOfItems(tag, length);
        break;
    case EVR_OB:
    case EVR_OW:
    case EVR_ox:
        // The order matters: pixel data and overlay data are recognised by tag before the length
        // is looked at, so pixel data of undefined length still become DcmPixelData. Other OB or
        // OW elements with undefined length are read as sequences, while EVR_ox is not.
        if (tag == DCM_PixelData)
            made = new (std::nothrow) DcmPixelData(tag, length);
        else if (isOverlayDataTag(tag))
            made = new (std::nothrow) DcmOverlayData(tag, length);
        else if (length == DCM_UndefinedLength && vr != EVR_ox)
            made = new (std::nothrow) DcmSequenceOfItems(tag, length);
        else
            made = new (std::nothrow) DcmOtherByteOtherWord(tag, length);
        break;
    // Only two of these tags have a meaning here: (FFFE,E00D) ends an item and (FFFE,E0DD) ends a
    // sequence. The start tag of an item, (FFFE,E000), is invalid at this place, because items are
    // expected inside a sequence and not among the elements of an item.
    case EVR_na:
        if (tag.getGroup() != 0xFFFE)
            return DC_InvalidTag;
        if (tag.getElement() == 0xE0DD)
            return DC_SequenceEnd;
        if (tag.getElement() == 0xE00D)
            return DC_ItemEnd;
        return DC_InvalidTag;
    default:
        // For the remaining VRs, unknown ones among them, an undefined length gives no count of
        // bytes to take, so the value is read as a sequence that ends with its own delimiter. With
        // a known length it is kept as plain bytes.
        if (length == DCM_UndefinedLength)
            made = new (std::nothrow) DcmSequenceOfItems(tag, length);
        else
            made = new (std::nothrow) DcmOtherByteOtherWord(tag, length);
        break;
    }
    if (made == nullptr)
        return DC_MemoryExhausted;
    out = made;
    return DC_Normal;
}
