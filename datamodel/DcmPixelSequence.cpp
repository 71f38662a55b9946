/*
 * Builds the fragments of encapsulated pixel data and the sequence that holds them, on top of the
 * general sequence code. Reading and writing first pass acceptSyntax, which ties the sequence to
 * the first transfer syntax it meets, and then run the base class loop; that loop calls back to
 * createSubObject for each header it reads. The operations on plain items refuse, while the
 * overloads for pixel items work through the base class's child helpers. Both kinds leave their
 * outcome in condition.
 */
#include "datamodel/DcmPixelSequence.h"

#include <cstdio>
#include <iostream>
#include <new>

#include "datamodel/DcmByteOrder.h"
#include "datamodel/DcmTagConstants.h"

namespace {

// Tag (4 bytes) and length (4 bytes) of the sequence delimitation item.
const Uint32 DelimiterSize = 8;

// Works on a copy, so the caller's tag keeps its VR; this also lets the constructors set the VR
// before the base class sees the tag.
DcmTag withVR(const DcmTag& tag, DcmVRCode vr)
{
    DcmTag result(tag);
    result.setVR(DcmValueRepresentation(vr));
    return result;
}

} // namespace

DcmPixelItem::DcmPixelItem(const DcmTag& aTag, Uint32 aLength)
    : DcmOtherByteOtherWord(withVR(aTag, EVR_pi), aLength)
{
}

DcmPixelItem::DcmPixelItem(const DcmPixelItem& other)
    : DcmOtherByteOtherWord(other)
{
    // ident() is virtual, so a derived class can answer with another kind. The base part has been
    // copied by then; only condition tells of the misuse.
    if (other.ident() != EVR_pi) {
        std::cerr << "Warning: DcmPixelItem: wrong use of Copy-Constructor" << std::endl;
        condition = DC_IllegalCall;
    }
}

DcmPixelItem::~DcmPixelItem()
{
}

DcmCondition DcmPixelItem::writeHeader(DcmStream& stream, DcmTransferSyntaxId syntax, Uint32& writtenBytes)
{
    writtenBytes = 0;
    if (stream.getCondition() != DC_Normal)
        return stream.getCondition();
    const DcmTransferSyntax xfer(syntax);
    if (xfer.getByteOrder() == BO_Unknown)
        return DC_IllegalCall;
    const DcmCondition result = writeTag(stream, tag, syntax);
    writtenBytes = 4;
    // The swap is done in place, so it needs a copy: length itself must stay in local byte order.
    // A length of 258 goes out as 02 01 00 00 in little endian and as 00 00 01 02 in big endian.
    Uint32 itemLength = length;
    dcmSwapBytes(xfer.getByteOrder(), dcmLocalByteOrder, &itemLength, 4, 4);
    stream.writeBytes(&itemLength, 4);
    writtenBytes += 4;
    return result;
}

// ---------------------------------------------------------------------------

DcmPixelSequence::DcmPixelSequence(const DcmTag& aTag, Uint32 aLength)
    : DcmSequenceOfItems(withVR(aTag, EVR_OB), aLength), encodingSyntax(TS_Unknown)
{
    // The sequence base makes every tag SQ; this one is OB on the wire.
    tag.setVR(DcmValueRepresentation(EVR_OB));
}

DcmPixelSequence::DcmPixelSequence(const DcmPixelSequence& other)
    : DcmSequenceOfItems(other), encodingSyntax(other.encodingSyntax)
{
    tag.setVR(DcmValueRepresentation(EVR_OB));
    // The fragments belong to the copy as much as to the source.
    if (childCount() != 0)
        return;
    // Reached only when the base constructor left the list empty. It normally copies the pixel
    // items itself through copyOfItem, and a second walk would then add each fragment twice. The
    // cast is needed because nextInContainer is not const.
    DcmPixelSequence& source = const_cast<DcmPixelSequence&>(other);
    for (DcmObject* o = source.nextInContainer(nullptr); o != nullptr; o = source.nextInContainer(o)) {
        const DcmPixelItem* item = dynamic_cast<const DcmPixelItem*>(o);
        if (item == nullptr)
            continue;
        DcmPixelItem* copy = new (std::nothrow) DcmPixelItem(*item);
        // An item that was not appended still belongs to this code. The fragments copied before it
        // stay in the list.
        if (copy == nullptr || !appendChild(copy)) {
            delete copy;
            condition = DC_MemoryExhausted;
            return;
        }
    }
}

DcmPixelSequence::~DcmPixelSequence()
{
}

void DcmPixelSequence::print(std::ostream& out, bool showFullData, int level,
                             const char* pixelFileName, Uint32* pixelCounter)
{
    char text[64];
    // The longer text takes 39 characters without the count, so even a 20-character count and the
    // terminator fit into 64.
    std::snprintf(text, sizeof(text), "(%s #=%ld)",
                  length == DCM_UndefinedLength ? "PixelSequence" : "PixelSequence with explicit Length",
                  static_cast<long>(getItemCount()));
    printLine(out, showFullData, level, text);
    printChildren(out, showFullData, level, pixelFileName, pixelCounter);
}

Uint32 DcmPixelSequence::getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    // Goes past the sequence's own version, which adds the delimiter for LEN_Undefined only.
    // Calling that one here would count the 8 bytes twice for LEN_Undefined.
    return DcmElement::getEncodedLength(syntax, encoding) + DelimiterSize;
}

bool DcmPixelSequence::canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax)
{
    // Nothing here re-encodes fragments, so old, new and recorded syntax must all agree. Before
    // the first read or write the record is TS_Unknown, and no known syntax passes.
    return DcmTransferSyntax(newSyntax).isEncapsulated() && newSyntax == oldSyntax
        && oldSyntax == encodingSyntax;
}

bool DcmPixelSequence::acceptSyntax(DcmTransferSyntaxId syntax)
{
    // The first call fixes the syntax; each later call, including one that resumes a transfer, has
    // to bring the same one.
    if (encodingSyntax != TS_Unknown && !canWriteInSyntax(syntax, encodingSyntax))
        return false;
    encodingSyntax = syntax;
    return true;
}

DcmCondition DcmPixelSequence::read(DcmStream& stream, DcmTransferSyntaxId syntax,
                                    DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    // Refused before the stream is touched, so no bytes are consumed.
    if (!acceptSyntax(syntax)) {
        condition = DC_IllegalCall;
        return condition;
    }
    return DcmSequenceOfItems::read(stream, syntax, groupLengthMode, maxReadLength);
}

DcmCondition DcmPixelSequence::write(DcmStream& stream, DcmTransferSyntaxId syntax, DcmLengthEncoding)
{
    if (!acceptSyntax(syntax)) {
        condition = DC_IllegalCall;
        return condition;
    }
    return DcmSequenceOfItems::write(stream, syntax, LEN_Undefined);
}

DcmCondition DcmPixelSequence::createSubObject(DcmObject*& out, const DcmTag& itemTag, Uint32 itemLength)
{
    out = nullptr;
    // Item and delimitation tags have no VR (EVR_na). Any other VR means that a data element
    // stands where a fragment was expected.
    if (itemTag.getEVR() != EVR_na) {
        // Made only so that the caller can report it; it is discarded.
        out = new (std::nothrow) DcmPixelItem(itemTag, itemLength);
        return DC_CorruptedData;
    }
    if (itemTag.getGroup() != 0xFFFE)
        return DC_InvalidTag;
    switch (itemTag.getElement()) {
    case 0xE000:
        out = new (std::nothrow) DcmPixelItem(itemTag, itemLength);
        return out == nullptr ? DC_MemoryExhausted : DC_Normal;
    // No object is made for the end marker; the base class's read turns this code into a normal
    // end.
    case 0xE0DD:
        return DC_SequenceEnd;
    case 0xE00D:
        return DC_ItemEnd;
    default:
        return DC_InvalidTag;
    }
}

DcmCondition DcmPixelSequence::prepend(DcmItem*)
{
    // The argument is not touched, so the caller keeps the item. The other operations on plain
    // items refuse in the same way.
    condition = DC_IllegalCall;
    return condition;
}

DcmCondition DcmPixelSequence::insert(DcmItem*, Uint32, bool)
{
    condition = DC_IllegalCall;
    return condition;
}

DcmCondition DcmPixelSequence::append(DcmItem*)
{
    condition = DC_IllegalCall;
    return condition;
}

DcmItem* DcmPixelSequence::getItem(Uint32)
{
    condition = DC_IllegalCall;
    return nullptr;
}

DcmItem* DcmPixelSequence::remove(DcmItem*)
{
    condition = DC_IllegalCall;
    return nullptr;
}

DcmItem* DcmPixelSequence::remove(Uint32)
{
    condition = DC_IllegalCall;
    return nullptr;
}

DcmCondition DcmPixelSequence::insert(DcmPixelItem* item, Uint32 position)
{
    // The false means after: in a list of two, position 0 makes the new item the second of three.
    // On success the sequence owns the item; a null item is refused.
    condition = insertChild(item, position, false) ? DC_Normal : DC_IllegalCall;
    return condition;
}

DcmCondition DcmPixelSequence::getItem(DcmPixelItem*& item, Uint32 n)
{
    // Both a position past the end and a child of another type give null. The sequence keeps
    // ownership of the item returned.
    item = dynamic_cast<DcmPixelItem*>(childAt(n));
    condition = (item == nullptr) ? DC_IllegalCall : DC_Normal;
    return condition;
}

DcmCondition DcmPixelSequence::remove(DcmPixelItem* item)
{
    condition = (item != nullptr && unlinkChild(item)) ? DC_Normal : DC_IllegalCall;
    return condition;
}

DcmCondition DcmPixelSequence::remove(DcmPixelItem*& item, Uint32 n)
{
    // On success the item is out of the list and the caller must delete it; on failure the caller
    // gets null, even if a child was found.
    item = dynamic_cast<DcmPixelItem*>(childAt(n));
    if (item == nullptr || !unlinkChild(item)) {
        item = nullptr;
        condition = DC_IllegalCall;
        return condition;
    }
    condition = DC_Normal;
    return condition;
}
