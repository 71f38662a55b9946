/*
 * Keeps an ordered list of child objects that it owns, and moves them from and to a stream in
 * calls that can be resumed. Reading takes a header, has createSubObject (which derived classes
 * replace) build the child, and lets the child read itself; writing sends a header, the children
 * and, for undefined length, a delimitation item. transferState, lastItemComplete, pendingChild
 * and writeCursor carry the progress from call to call, so beginTransfer must come before a new
 * transfer. The list has one current node, which lookups and walks move, so code that depends on
 * it must seek first.
 */
#include "datamodel/DcmSequenceOfItems.h"

#include <cstdio>
#include <iostream>
#include <new>

#include "datamodel/DcmByteOrder.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmDirectoryRecord.h"
#include "datamodel/DcmExactCast.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmMetaInfo.h"
#include "datamodel/DcmPixelSequence.h"
#include "datamodel/DcmTagConstants.h"

namespace {

// Tag and 4-byte length of an item or delimitation item header.
const Uint32 ItemHeaderSize = 8;

// Sequences nest through recursive reads: data nested deeper than this are
// refused before they exhaust the stack.  Real data sets stay far below it.
const Uint32 MaxNesting = 200;
// Counts the read calls now active on this thread's stack, so threads do not add to each other's
// depth.
thread_local Uint32 readNesting = 0;

// Ties the count to a scope, so that every return from read lowers it again. A copy would lower it
// twice for one increment, hence the deleted copy operations.
struct NestingGuard
{
    NestingGuard() { ++readNesting; }
    ~NestingGuard() { --readNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

} // namespace

DcmSequenceOfItems::DcmSequenceOfItems(const DcmTag& aTag, Uint32 aLength)
    : DcmElement(aTag, aLength), lastItemComplete(true), implicitLittleEndianContent(false),
      startPosition(0), pendingChild(nullptr), writeCursor(nullptr)
{
    // A sequence that came as UN of undefined length holds its items in
    // implicit VR little endian whatever the syntax around it.  Once made a
    // sequence, it is written as one: a UN or unknown VR in the header of
    // an undefined-length value would make a reader take the items for
    // implicit VR bytes.
    if (tag.getEVR() == EVR_UN)
        implicitLittleEndianContent = true;
    // This must follow the test for UN, because the tag is the only place where the original VR is
    // recorded.
    if (tag.getEVR() != EVR_SQ)
        tag.setVR(DcmValueRepresentation(EVR_SQ));
}

// The pending child and the write cursor start as null, since those of the source point into the
// source's list. The items are deep copies, owned by the new sequence.
DcmSequenceOfItems::DcmSequenceOfItems(const DcmSequenceOfItems& other)
    : DcmElement(other), lastItemComplete(true),
      implicitLittleEndianContent(other.implicitLittleEndianContent), startPosition(other.startPosition),
      pendingChild(nullptr), writeCursor(nullptr)
{
    const DcmVRCode source = other.ident();
    if (source != EVR_SQ && source != EVR_fileFormat && source != EVR_pixelSQ) {
        std::cerr << "Warning: DcmSequenceOfItems: wrong use of Copy-Constructor" << std::endl;
        condition = DC_IllegalCall;
        return;
    }
    // The walk moves only the source list's current node, which no transfer
    // relies on between calls (they keep cursors of their own).
    DcmObjectList& items = const_cast<DcmObjectList&>(other.itemList);
    for (DcmObject* o = items.seek(LP_First); o != nullptr; o = items.seek(LP_Next)) {
        DcmObject* copy = copyOfItem(o);
        // A failed copy is noted in condition and the loop goes on with the next item, so the
        // result can lack items in the middle. Deleting a null copy does nothing.
        if (copy == nullptr || !appendChild(copy)) {
            delete copy;
            condition = DC_MemoryExhausted;
        }
    }
}

DcmObject* DcmSequenceOfItems::copyOfItem(DcmObject* source)
{
    DcmObject* copy = nullptr;
    bool copied = false;
    // The choice goes by ident() first, because a cast alone is too generous: a directory record
    // is also a DcmItem and would be cut down to one without notice.
    switch (source->ident()) {
    case EVR_item:
        if (const DcmItem* item = dynamic_cast<const DcmItem*>(source)) {
            copy = new (std::nothrow) DcmItem(*item);
            copied = true;
        }
        break;
    case EVR_metainfo:
        if (const DcmMetaInfo* meta = dynamic_cast<const DcmMetaInfo*>(source)) {
            copy = new (std::nothrow) DcmMetaInfo(*meta);
            copied = true;
        }
        break;
    case EVR_dataset:
        if (const DcmDataset* dataset = dynamic_cast<const DcmDataset*>(source)) {
            copy = new (std::nothrow) DcmDataset(*dataset);
            copied = true;
        }
        break;
    case EVR_pi:
        if (const DcmPixelItem* fragment = dynamic_cast<const DcmPixelItem*>(source)) {
            copy = new (std::nothrow) DcmPixelItem(*fragment);
            copied = true;
        }
        break;
    default:
        break;
    }
    // A null copy with copied set means that memory ran out. It goes back as null, so that the
    // constructor reports it instead of getting an empty item in its place.
    if (copied)
        return copy;
    // A directory record (or anything else) keeps its place as an empty
    // item, so that the positions of the items after it stay the same.
    std::cerr << "Error: DcmSequenceOfItems(): Element(" << std::hex << source->getGTag() << ","
              << source->getETag() << std::dec << ") found, which was not an Item" << std::endl;
    return new (std::nothrow) DcmItem(source->getTag(), 0);
}

DcmSequenceOfItems::~DcmSequenceOfItems()
{
    deleteChildren();
}

void DcmSequenceOfItems::deleteChildren()
{
    // The pointers below refer to objects in this list and would dangle after this call. With
    // lastItemComplete true, no child counts as half read.
    itemList.deleteAll();
    pendingChild = nullptr;
    writeCursor = nullptr;
    lastItemComplete = true;
}

bool DcmSequenceOfItems::seekChild(const DcmObject* child)
{
    // Success also makes the child the list's current node, which unlinkChild needs for its
    // removal.
    return dcmSeekObject(itemList, child);
}

DcmObject* DcmSequenceOfItems::nextInContainer(const DcmObject* child)
{
    // A null child asks for the first object, which is how the loops start.
    return dcmObjectAfter(itemList, child);
}

DcmObject* DcmSequenceOfItems::childAt(Uint32 n)
{
    // Positions count from 0, so an empty list refuses every n. A successful call moves the list's
    // current node.
    if (n >= itemList.card())
        return nullptr;
    return itemList.seekTo(n);
}

bool DcmSequenceOfItems::appendChild(DcmObject* child)
{
    // False means that the list did not take the child, and the caller must still delete it.
    return itemList.append(child) != nullptr;
}

bool DcmSequenceOfItems::insertChild(DcmObject* child, Uint32 position, bool before)
{
    if (child == nullptr)
        return false;
    // A position at or past the end appends, and before then has no effect. With three children,
    // position 1 puts the new one at index 1 if before is set and at index 2 if not; positions 3
    // and 7 both put it at index 3.
    if (position >= itemList.card()) {
        itemList.append(child);
    } else {
        itemList.seekTo(position);
        itemList.insert(child, before ? LP_Previous : LP_Next);
    }
    return true;
}

bool DcmSequenceOfItems::unlinkChild(DcmObject* child)
{
    if (!seekChild(child))
        return false;
    // Takes out the current node, which seekChild has just set to this child. The object is not
    // deleted; it now belongs to the caller.
    itemList.remove();
    // Without this, a later read would continue in an object that the sequence no longer owns.
    if (pendingChild == child) {
        pendingChild = nullptr;
        lastItemComplete = true;
    }
    if (writeCursor == child)
        writeCursor = nullptr;
    return true;
}

void DcmSequenceOfItems::print(std::ostream& out, bool showFullData, int level,
                               const char* pixelFileName, Uint32* pixelCounter)
{
    char text[80];
    std::snprintf(text, sizeof(text), "(%s #=%ld)",
                  length == DCM_UndefinedLength ? "Sequence with undefined length"
                                                : "Sequence with explicit Length",
                  static_cast<long>(itemList.card()));
    printLine(out, showFullData, level, text);
    printChildren(out, showFullData, level, pixelFileName, pixelCounter);
}

void DcmSequenceOfItems::printChildren(std::ostream& out, bool showFullData, int level,
                                       const char* pixelFileName, Uint32* pixelCounter)
{
    for (DcmObject* o = nextInContainer(nullptr); o != nullptr; o = nextInContainer(o))
        o->print(out, showFullData, level + 1, pixelFileName, pixelCounter);
    // This line is printed for explicit length too, although such data need no delimiter; the text
    // then marks it as one for re-encoding. DcmPixelSequence::print shares this ending.
    const DcmTag delimiter(DCM_SequenceDelimitationItem);
    printLine(out, showFullData, level, delimiter, 0,
              length == DCM_UndefinedLength ? "(SequenceDelimitationItem)"
                                            : "(SequenceDelimitationItem for re-enc.)");
}

void DcmSequenceOfItems::beginTransfer()
{
    DcmObject::beginTransfer();
    startPosition = 0;
    lastItemComplete = true;
    pendingChild = nullptr;
    writeCursor = nullptr;
    // The children must start afresh as well: write passes over each child that is still
    // TRS_Ready, so a second write would otherwise send the header without them.
    for (DcmObject* o = itemList.seek(LP_First); o != nullptr; o = itemList.seek(LP_Next))
        o->beginTransfer();
}

void DcmSequenceOfItems::endTransfer()
{
    DcmObject::endTransfer();
    for (DcmObject* o = itemList.seek(LP_First); o != nullptr; o = itemList.seek(LP_Next))
        o->endTransfer();
}

Uint32 DcmSequenceOfItems::getLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    // Covers the content only; getEncodedLength adds the sequence's own header and delimiter.
    return containerLength(syntax, encoding);
}

Uint32 DcmSequenceOfItems::getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    // With 100 bytes of content and a 12-byte header, the result is 112 for explicit length and
    // 120 for undefined length, where the delimitation item adds 8.
    Uint32 sum = getLength(syntax, encoding) + DcmTransferSyntax(syntax).getTagHeaderSize(tag.getEVR());
    if (encoding == LEN_Undefined)
        sum += ItemHeaderSize;
    return sum;
}

bool DcmSequenceOfItems::canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax)
{
    return containerCanWriteInSyntax(newSyntax, oldSyntax);
}

DcmCondition DcmSequenceOfItems::readTagAndLength(DcmStream& stream, DcmTransferSyntaxId syntax,
                                                  DcmTag& newTag, Uint32& newLength)
{
    newLength = 0;
    const DcmTransferSyntax xfer(syntax);
    if (xfer.getByteOrder() == BO_Unknown)
        return DC_IllegalCall;
    // The whole header must be there before any of it is read. If it is not, the stream stays
    // where it was and a later call can try again.
    const DcmCondition room = stream.checkAvailable(ItemHeaderSize);
    if (room != DC_Normal)
        return room;

    // Lets readSubItem give the 8 bytes back if the tag turns out not to belong to a sequence.
    stream.setPutbackMark();
    Uint16 numbers[2] = {0, 0};
    Uint32 itemLength = 0;
    stream.readBytes(numbers, 4);
    stream.readBytes(&itemLength, 4);
    if (stream.getCondition() != DC_Normal)
        return stream.getCondition();
    // The tag is two 2-byte numbers and is swapped as such: the little endian bytes FE FF 00 E0
    // become fffe and e000. Swapping them as one 4-byte number would exchange group and element.
    dcmSwapBytes(dcmLocalByteOrder, xfer.getByteOrder(), numbers, 4, 2);
    dcmSwapBytes(dcmLocalByteOrder, xfer.getByteOrder(), &itemLength, 4, 4);
    newTag = DcmTag(numbers[0], numbers[1]);
    newLength = itemLength;
    // An odd length is reported but still used. The marker for undefined length is itself odd and
    // has to be left out of the test.
    if ((itemLength & 1) != 0 && itemLength != DCM_UndefinedLength) {
        FndString text;
        std::cerr << "Error: Length of sequence with Tag " << tag.toString(text).c_str()
                  << " is odd\n";
    }
    return DC_Normal;
}

DcmCondition DcmSequenceOfItems::createSubItem(DcmItem*& out, const DcmTag& itemTag, Uint32 itemLength)
{
    out = nullptr;
    // Item and delimitation tags carry no VR, so a VR shows that an ordinary data element stands
    // where an item should begin.
    if (itemTag.getEVR() != EVR_na) {
        // Kept only for the caller's message; it is discarded.
        out = new (std::nothrow) DcmItem(itemTag, itemLength);
        return DC_CorruptedData;
    }
    // DC_InvalidTag makes readSubItem put the header back into the stream, whereas after
    // DC_CorruptedData the header stays consumed.
    if (itemTag.getGroup() != 0xFFFE)
        return DC_InvalidTag;
    switch (itemTag.getElement()) {
    case 0xE000:
        // The items of the directory record sequence are the records.
        if (tag == DCM_DirectoryRecordSequence)
            out = new (std::nothrow) DcmDirectoryRecord(itemTag, itemLength);
        else
            out = new (std::nothrow) DcmItem(itemTag, itemLength);
        return out == nullptr ? DC_MemoryExhausted : DC_Normal;
    // The two end markers give a code and no object. Only DC_SequenceEnd is turned into success by
    // read; DC_ItemEnd reaches its caller as it is.
    case 0xE0DD:
        return DC_SequenceEnd;
    case 0xE00D:
        return DC_ItemEnd;
    default:
        return DC_InvalidTag;
    }
}

DcmCondition DcmSequenceOfItems::createSubObject(DcmObject*& out, const DcmTag& itemTag, Uint32 itemLength)
{
    // A DcmObject pointer cannot be passed as a reference to a DcmItem pointer, hence the local
    // one. It is handed on even after a failure, and readSubItem then deletes it.
    DcmItem* item = nullptr;
    const DcmCondition result = createSubItem(item, itemTag, itemLength);
    out = item;
    return result;
}

DcmCondition DcmSequenceOfItems::readSubItem(DcmStream& stream, const DcmTag& newTag, Uint32 newLength,
                                             DcmTransferSyntaxId syntax,
                                             DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    DcmObject* child = nullptr;
    DcmCondition result = createSubObject(child, newTag, newLength);
    if (result == DC_Normal && child != nullptr) {
        stream.clearPutbackMark();
        // The child joins the list before it is read. A child whose read stops early is therefore
        // owned already, and pendingChild lets the next read call continue in it.
        appendChild(child);
        pendingChild = child;
        child->beginTransfer();
        return child->read(stream, syntax, groupLengthMode, maxReadLength);
    }
    // Here the child is either null or an object made only for the message, and it was never in
    // the list.
    delete child;
    FndString text;
    if (result == DC_InvalidTag) {
        // The header goes back, so whoever reads next finds this tag again.
        stream.putbackToMark();
        std::cerr << "Warning: DcmSequenceOfItems::readSubItem(): parse error occured: "
                  << newTag.toString(text).c_str() << std::endl;
        return DC_InvalidTag;
    }
    stream.clearPutbackMark();
    // Covers a createSubObject that reports success without giving an object; DC_Normal would make
    // read take the item as complete.
    if (result == DC_Normal)
        result = DC_MemoryExhausted;
    // The end of the sequence is an expected result and gets no message.
    if (result != DC_SequenceEnd)
        std::cerr << "Error: DcmSequenceOfItems::readSubItem(): cannot create "
                  << "SubItem " << newTag.toString(text).c_str() << std::endl;
    return result;
}

DcmCondition DcmSequenceOfItems::read(DcmStream& stream, DcmTransferSyntaxId syntax,
                                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    if (!readMayProceed(stream))
        return condition;
    if (DcmTransferSyntax(syntax).getByteOrder() == BO_Unknown) {
        condition = DC_IllegalCall;
        return condition;
    }
    // Counted before the test, so 200 sequences within each other are read and the 201st is
    // refused.
    const NestingGuard nesting;
    if (readNesting > MaxNesting) {
        FndString text;
        std::cerr << "Error: DcmSequenceOfItems::read(): sequence " << tag.toString(text).c_str()
                  << " nested more than " << MaxNesting << " levels deep" << std::endl;
        condition = DC_CorruptedData;
        return condition;
    }
    // The children get this syntax too, so everything nested in such a sequence is read as
    // implicit VR little endian.
    const DcmTransferSyntaxId contentSyntax =
        implicitLittleEndianContent ? TS_LittleEndianImplicit : syntax;

    if (transferState == TRS_Init) {
        // Taken once per transfer. A resumed call keeps the first position, so the byte count
        // below still covers the whole value.
        startPosition = stream.tell();
        transferredBytes = 0;
        lastItemComplete = true;
        pendingChild = nullptr;
        transferState = TRS_InWork;
    }

    DcmCondition result = DC_Normal;
    // Having consumed all bytes is not enough to stop: a child can have reached the end of the
    // value and still not have reported completion, and then it must be called again.
    while (result == DC_Normal
           && (length == DCM_UndefinedLength || transferredBytes < length || !lastItemComplete)) {
        if (lastItemComplete) {
            // An explicit length that has been used up ends the loop before this test, so the end
            // of the stream here always means missing data.
            if (dcmStreamAtEnd(stream)) {
                result = DC_EndOfStream;
                break;
            }
            DcmTag newTag;
            Uint32 newLength = 0;
            result = readTagAndLength(stream, contentSyntax, newTag, newLength);
            if (result != DC_Normal)
                break;
            // Set only once a whole header is in. If the header could not be read, the next call
            // reads it anew; if the child stops early, the next call goes to the child instead.
            lastItemComplete = false;
            transferredBytes += ItemHeaderSize;
            result = readSubItem(stream, newTag, newLength, contentSyntax, groupLengthMode, maxReadLength);
        } else if (pendingChild != nullptr) {
            result = pendingChild->read(stream, contentSyntax, groupLengthMode, maxReadLength);
        } else {
            // The child under way was taken out of the sequence meanwhile.
            result = DC_IllegalCall;
        }
        if (result == DC_Normal) {
            lastItemComplete = true;
            pendingChild = nullptr;
        }
        // Measured from the stream, which replaces the estimate above and also takes account of a
        // header put back. Starting at 100, an item with 20 bytes of value leaves the stream at
        // 128 and the count at 28.
        const Uint32 position = stream.tell();
        transferredBytes = position - startPosition;
        if (result == DC_Normal && stream.getCondition() != DC_Normal)
            result = stream.getCondition();
    }

    if (result == DC_SequenceEnd) {
        // The delimitation item closes the last item too.
        lastItemComplete = true;
        pendingChild = nullptr;
        result = DC_Normal;
    } else if (result == DC_EndOfStream) {
        // The stream ended inside the sequence: the data were cut short.
        FndString text;
        std::cerr << "Error: DcmSequenceOfItems::read(): sequence " << tag.toString(text).c_str()
                  << " ends before its value is complete" << std::endl;
        result = DC_InvalidStream;
    }
    // With any other result the state stays TRS_InWork, so a call that ran short of input can be
    // resumed.
    if (result == DC_Normal)
        transferState = TRS_Ready;
    condition = result;
    return condition;
}

DcmCondition DcmSequenceOfItems::write(DcmStream& stream, DcmTransferSyntaxId syntax,
                                       DcmLengthEncoding encoding)
{
    DcmCondition answer = DC_Normal;
    if (!writeMayProceed(stream, answer))
        return answer;

    if (transferState == TRS_Init) {
        // Room for the longest header: tag 4, VR 2, reserved 2 and length 4 bytes. Nothing has
        // been written or changed yet, so the call can simply be repeated.
        const DcmCondition room = stream.checkAvailable(12);
        if (room != DC_Normal)
            return room;
        // Replaces the length that was read or set before. The end of this method goes by the same
        // value, so header and delimitation item agree even when the write takes several calls.
        length = (encoding == LEN_Undefined) ? DCM_UndefinedLength : getLength(syntax, encoding);
        Uint32 written = 0;
        condition = writeHeader(stream, syntax, written);
        if (condition != DC_Normal)
            return condition;
        // Set only after the header has gone out, so a resumed call does not write it again.
        transferState = TRS_InWork;
        writeCursor = nextInContainer(nullptr);
    }

    if (writeCursor != nullptr && !seekChild(writeCursor))
        writeCursor = nullptr;
    for (DcmObject* o = writeCursor; o != nullptr; o = nextInContainer(o)) {
        // A child already written in this transfer must not go out twice.
        if (o->getTransferState() == TRS_Ready)
            continue;
        const DcmCondition result = o->write(stream, syntax, encoding);
        if (result != DC_Normal) {
            // The next call starts again at this child, which keeps track of its own progress.
            writeCursor = o;
            condition = result;
            return condition;
        }
    }
    // A null cursor while in work means that the children are done. If the delimitation item
    // cannot be written now, the next call passes over the loop and tries only that.
    writeCursor = nullptr;

    if (length == DCM_UndefinedLength) {
        condition = writeDelimitationItem(stream, DCM_SequenceDelimitationItem, syntax);
        if (condition != DC_Normal)
            return condition;
    }
    transferState = TRS_Ready;
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmSequenceOfItems::clear()
{
    // The children go first, together with the pointers to them; the value fields of the base
    // class follow.
    deleteChildren();
    DcmElement::clear();
    return condition;
}

DcmCondition DcmSequenceOfItems::verify(bool autoCorrect)
{
    return containerVerify(autoCorrect);
}

DcmCondition DcmSequenceOfItems::nextInTree(DcmObjectStack& stack, bool intoSub)
{
    return containerNextInTree(stack, intoSub);
}

DcmCondition DcmSequenceOfItems::search(const DcmTagId& searched, DcmObjectStack& stack,
                                        DcmSearchMode mode, bool searchIntoSub)
{
    return containerSearch(searched, stack, mode, searchIntoSub);
}

DcmCondition DcmSequenceOfItems::searchSubFromHere(const DcmTagId& searched, DcmObjectStack& stack,
                                                   bool searchIntoSub)
{
    return containerSearchBelow(searched, stack, searchIntoSub);
}

DcmCondition DcmSequenceOfItems::collectErrors(DcmObjectStack& stack)
{
    return containerCollectErrors(stack);
}

DcmCondition DcmSequenceOfItems::loadAllValues()
{
    return loadAllValuesIn(itemList);
}

DcmCondition DcmSequenceOfItems::addGroupLengthElements(DcmGroupLengthMode gl, DcmPaddingMode pad,
                                                        DcmTransferSyntaxId syntax,
                                                        DcmLengthEncoding encoding, Uint32 padLength,
                                                        Uint32 subPadLength, Uint32 instanceLength)
{
    DcmCondition result = DC_Normal;
    for (DcmObject* o = nextInContainer(nullptr); o != nullptr; o = nextInContainer(o)) {
        // Children that are not a DcmItem, such as pixel items, hold no elements and are passed
        // over.
        DcmItem* item = dcmExactCast<DcmItem>(o);
        if (item == nullptr)
            continue;
        result = item->addGroupLengthElements(gl, pad, syntax, encoding, padLength, subPadLength,
                                              instanceLength);
        // The item's pass walked its own list; the sequence's position is
        // found again from the item.
        seekChild(item);
    }
    return result;
}

Uint32 DcmSequenceOfItems::getItemCount()
{
    return itemList.card();
}

DcmCondition DcmSequenceOfItems::prepend(DcmItem* item)
{
    if (item == nullptr) {
        condition = DC_IllegalCall;
        return condition;
    }
    // From here on the sequence owns the item and deletes it with the others. A refused null
    // leaves the list unchanged.
    itemList.prepend(item);
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmSequenceOfItems::append(DcmItem* item)
{
    if (item == nullptr) {
        condition = DC_IllegalCall;
        return condition;
    }
    itemList.append(item);
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmSequenceOfItems::insert(DcmItem* item, Uint32 position, bool before)
{
    condition = insertChild(item, position, before) ? DC_Normal : DC_IllegalCall;
    return condition;
}

DcmItem* DcmSequenceOfItems::getItem(Uint32 n)
{
    // The item stays in the sequence, which still owns it; remove is the way to take it over.
    DcmItem* item = dcmExactCast<DcmItem>(childAt(n));
    condition = (item == nullptr) ? DC_IllegalCall : DC_Normal;
    return item;
}

DcmItem* DcmSequenceOfItems::remove(DcmItem* item)
{
    // An item that is not in this list is refused, and its ownership does not change. On success
    // the returned item belongs to the caller.
    if (item == nullptr || !unlinkChild(item)) {
        condition = DC_IllegalCall;
        return nullptr;
    }
    condition = DC_Normal;
    return item;
}

DcmItem* DcmSequenceOfItems::remove(Uint32 n)
{
    DcmItem* item = dynamic_cast<DcmItem*>(childAt(n));
    if (item == nullptr) {
        condition = DC_IllegalCall;
        return nullptr;
    }
    // The other overload looks the item up again by its address, unlinks it and sets condition.
    return remove(item);
}
