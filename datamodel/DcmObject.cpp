/*
 * Gives the nodes of a data set tree their pooled memory, their print line and encoded header, the
 * checks that gate a resumable transfer, and the container algorithms. Those algorithms mostly
 * reach children through nextInContainer, where null asks for the first child and a child asks for
 * the one after it. A transfer runs from beginTransfer through repeated read or write calls to
 * endTransfer, with transferState and condition carrying the progress between calls. Walks and
 * searches keep their place in a DcmObjectStack whose top is the current node and whose lower
 * entries are its ancestors.
 */
#include "datamodel/DcmObject.h"

#include <cstdio>
#include <cstring>
#include <ostream>

#include "datamodel/DcmByteOrder.h"
#include "datamodel/DcmObjectList.h"
#include "datamodel/DcmObjectPool.h"

void* DcmObject::operator new(std::size_t size)
{
    void* block = dcmPoolAllocate(size);
    // The pool reports exhaustion with null, which an ordinary new expression must turn into an
    // exception; the nothrow form below passes the null on.
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* DcmObject::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return dcmPoolAllocate(size);
}

// The virtual destructor makes the size that of the object's real class, even when it is deleted
// through a base pointer, so the block goes back under the size it was allocated with.
void DcmObject::operator delete(void* block, std::size_t size) noexcept
{
    dcmPoolRelease(block, size);
}

void DcmObject::operator delete(void* block, const std::nothrow_t&) noexcept
{
    // Only a constructor that fails inside a nothrow new comes here, and
    // the size is not known: the block goes back to the heap.
    ::operator delete(block);
}

DcmObject::DcmObject(const DcmTag& aTag, Uint32 aLength)
    : tag(aTag), length(aLength), transferState(TRS_Init), condition(DC_Normal), transferredBytes(0)
{
}

// The copy takes over the transfer progress too: a copy of a node in TRS_InWork is itself in
// TRS_InWork until beginTransfer resets it.
DcmObject::DcmObject(const DcmObject& other)
    : tag(other.tag), length(other.length), transferState(other.transferState),
      condition(other.condition), transferredBytes(other.transferredBytes)
{
}

DcmObject& DcmObject::operator=(const DcmObject& other)
{
    // The tag reports an assignment to itself.
    tag = other.tag;
    if (this != &other) {
        length = other.length;
        transferState = other.transferState;
        condition = other.condition;
        transferredBytes = other.transferredBytes;
    }
    return *this;
}

void DcmObject::printLine(std::ostream& out, bool showFullData, int level,
                          const DcmTag& aTag, Uint32 aLength, const char* text)
{
    if (text == nullptr)
        text = "";
    // Levels 0 and 1 both start at the margin; level 3 is indented by two steps, 8 spaces.
    for (int i = 1; i < level; ++i)
        out << "    ";

    const size_t textLength = std::strlen(text);
    // The VM is this object's own, even when the caller passes another tag and length to print.
    const unsigned long vm = getVM();
    char line[128];
    // Up to 38 characters are padded so that the length and VM columns line up. Longer text goes
    // straight to the stream, so the fixed line buffer never has to hold it.
    if (textLength <= 38) {
        std::snprintf(line, sizeof(line), "(%4.4x,%4.4x) %-5.5s %-38s #%6lu,%3lu",
                      aTag.getGroup(), aTag.getElement(), aTag.getVRName(), text,
                      static_cast<unsigned long>(aLength), vm);
        out << line;
    } else {
        std::snprintf(line, sizeof(line), "(%4.4x,%4.4x) %-5.5s ",
                      aTag.getGroup(), aTag.getElement(), aTag.getVRName());
        out << line;
        // Text of 79 characters is still printed whole; from 80 on, only the first 70 and an
        // ellipsis appear unless full data are asked for.
        if (!showFullData && textLength >= 80) {
            out.write(text, 70);
            out << "...";
        } else {
            out << text;
        }
        std::snprintf(line, sizeof(line), " #%6lu,%3lu", static_cast<unsigned long>(aLength), vm);
        out << line;
    }
    out << "  " << aTag.getTagName() << '\n';
    out.flush();
}

void DcmObject::printLine(std::ostream& out, bool showFullData, int level, const char* text)
{
    printLine(out, showFullData, level, tag, length, text);
}

DcmCondition DcmObject::writeTag(DcmStream& stream, const DcmTag& aTag, DcmTransferSyntaxId syntax)
{
    const DcmTransferSyntax xfer(syntax);
    if (xfer.getByteOrder() == BO_Unknown)
        return DC_IllegalCall;
    Uint16 numbers[2] = {aTag.getGroup(), aTag.getElement()};
    // Swapping in units of 2 bytes converts group and element separately; one 4-byte swap would
    // also exchange their places.
    dcmSwapBytes(xfer.getByteOrder(), dcmLocalByteOrder, numbers, 4, 2);
    stream.writeBytes(&numbers[0], 2);
    stream.writeBytes(&numbers[1], 2);
    return stream.getCondition();
}

// writtenBytes comes to 8 without a VR (4 tag + 4 length), 8 with a VR and short length (4 + 2 +
// 2), and 12 with a VR and extended length (4 + 2 + 2 + 4).
DcmCondition DcmObject::writeHeader(DcmStream& stream, DcmTransferSyntaxId syntax, Uint32& writtenBytes)
{
    writtenBytes = 0;
    if (stream.getCondition() != DC_Normal)
        return stream.getCondition();
    const DcmTransferSyntax xfer(syntax);
    if (xfer.getByteOrder() == BO_Unknown)
        return DC_IllegalCall;

    const DcmVRCode vr = tag.getEVR();
    // Items, delimitation items and pixel items carry no VR in any encoding.
    const bool withVR = xfer.isExplicitVR() && vr != EVR_na && vr != EVR_pi;
    // An internal VR is replaced by the one it is written as, and the width of the length field
    // must follow that written VR, since a reader sees nothing else.
    const DcmValueRepresentation written(tag.getVR().getWritableCode());
    const bool longLength = !withVR || written.usesExtendedLength();
    // A 2-byte length field cannot hold a longer value; writing it cut short
    // would make the peer read the rest as further elements.
    if (!longLength && length > 0xFFFF)
        return DC_IllegalCall;

    const DcmCondition result = writeTag(stream, tag, syntax);
    writtenBytes = 4;
    if (withVR) {
        stream.writeBytes(written.getName(), 2);
        writtenBytes += 2;
        if (longLength) {
            // Zero reads the same in both byte orders, so this field needs no swap.
            const Uint16 reserved = 0;
            stream.writeBytes(&reserved, 2);
            writtenBytes += 2;
        } else {
            Uint16 shortLength = static_cast<Uint16>(length);
            dcmSwapBytes(xfer.getByteOrder(), dcmLocalByteOrder, &shortLength, 2, 2);
            stream.writeBytes(&shortLength, 2);
            writtenBytes += 2;
            return result;
        }
    }
    Uint32 longValue = length;
    dcmSwapBytes(xfer.getByteOrder(), dcmLocalByteOrder, &longValue, 4, 4);
    stream.writeBytes(&longValue, 4);
    writtenBytes += 4;
    return result;
}

// Completion is tested before the stream, so a finished read keeps its own result even if the
// stream has failed since. When the read may go on, condition is overwritten with the stream's
// DC_Normal, which drops any earlier error.
bool DcmObject::readMayProceed(DcmStream& stream)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return false;
    }
    if (transferState == TRS_Ready)
        return false;
    condition = stream.getCondition();
    return condition == DC_Normal;
}

bool DcmObject::writeMayProceed(DcmStream& stream, DcmCondition& answer)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        answer = condition;
        return false;
    }
    // Unlike in readMayProceed, the stream comes before completion here, and its failure goes only
    // into answer, leaving condition untouched.
    if (stream.getCondition() != DC_Normal) {
        answer = stream.getCondition();
        return false;
    }
    if (transferState == TRS_Ready) {
        answer = condition;
        return false;
    }
    return true;
}

DcmCondition DcmObject::writeDelimitationItem(DcmStream& stream, const DcmTagId& delimiter,
                                              DcmTransferSyntaxId syntax)
{
    // Room for all 8 bytes is required before the first is written, so a full stream leaves no
    // half-written item and the caller can repeat the whole call.
    const DcmCondition room = stream.checkAvailable(8);
    if (room != DC_Normal)
        return room;
    const DcmCondition result = writeTag(stream, DcmTag(delimiter), syntax);
    if (result != DC_Normal)
        return result;
    const Uint32 zero = 0;
    stream.writeBytes(&zero, 4);
    return stream.getCondition();
}

DcmObject* DcmObject::nextInContainer(const DcmObject*)
{
    return nullptr;
}

// Only the progress is reset; condition keeps its value from before.
void DcmObject::beginTransfer()
{
    transferState = TRS_Init;
    transferredBytes = 0;
}

// From here on readMayProceed and writeMayProceed refuse until beginTransfer is called again.
void DcmObject::endTransfer()
{
    transferState = TRS_NotInitialized;
}

DcmCondition DcmObject::setVR(DcmVRCode)
{
    return DC_IllegalCall;
}

DcmCondition DcmObject::nextInTree(DcmObjectStack&, bool)
{
    return DC_TagNotFound;
}

DcmCondition DcmObject::search(const DcmTagId&, DcmObjectStack&, DcmSearchMode, bool)
{
    return DC_TagNotFound;
}

DcmCondition DcmObject::collectErrors(DcmObjectStack& stack)
{
    if (condition != DC_Normal)
        stack.push(this);
    return condition;
}

// Moves the stack from the current node to the next one in depth-first order, a container before
// its children. With intoSub false it steps only to the next sibling.
DcmCondition DcmObject::containerNextInTree(DcmObjectStack& stack, bool intoSub)
{
    if (stack.empty())
        stack.push(this);

    DcmObject* p = stack.top();
    DcmObject* next = nullptr;
    // A node that is not entered is popped first, so that its parent becomes the top and can be
    // asked for the sibling after it.
    if (p->isLeafNode() || !intoSub) {
        stack.pop();
        if (!stack.empty())
            next = stack.top()->nextInContainer(p);
    } else {
        next = p->nextInContainer(nullptr);
    }
    if (next != nullptr) {
        stack.push(next);
        return DC_Normal;
    }
    // The last sibling has already been popped, so the stack now ends at the parent.
    if (!intoSub)
        return DC_SequenceEnd;

    // Climb until a container on the path has a child after the one left.
    if (stack.empty())
        return DC_TagNotFound;
    if (stack.top()->isLeafNode())
        return DC_IllegalCall;
    // An empty container is still on top here, while a last leaf has already given way to its
    // parent. Either way the top is exhausted, and the node below it is asked for what follows.
    DcmObject* popped = stack.pop();
    while (!stack.empty()) {
        next = stack.top()->nextInContainer(popped);
        if (next != nullptr) {
            stack.push(next);
            return DC_Normal;
        }
        popped = stack.pop();
    }
    return DC_TagNotFound;
}

// On success the stack holds the path down to the match; on failure it is as it was on entry.
DcmCondition DcmObject::containerSearchBelow(const DcmTagId& searched, DcmObjectStack& stack,
                                             bool searchIntoSub)
{
    for (DcmObject* child = nextInContainer(nullptr); child != nullptr; child = nextInContainer(child)) {
        if (searchIntoSub) {
            // The child goes on before its own search, which expects to find itself on top in
            // SM_FromStackTop; the pop below undoes this when the branch has no match.
            stack.push(child);
            if (child->getTag() == searched)
                return DC_Normal;
            if (child->search(searched, stack, SM_FromStackTop, true) == DC_Normal)
                return DC_Normal;
            stack.pop();
        } else if (child->getTag() == searched) {
            stack.push(child);
            return DC_Normal;
        }
    }
    return DC_TagNotFound;
}

DcmCondition DcmObject::containerSearch(const DcmTagId& searched, DcmObjectStack& stack,
                                        DcmSearchMode mode, bool searchIntoSub)
{
    // The previous hit is this container itself, so whatever follows it begins with its children.
    // This is also where the descent along the path ends.
    if (mode == SM_AfterStackTop && stack.top() == this)
        return containerSearchBelow(searched, stack, searchIntoSub);
    if (nextInContainer(nullptr) == nullptr)
        return DC_TagNotFound;
    if (mode == SM_FromHere || stack.empty()) {
        // The new path starts with a child; this container itself is not pushed.
        stack.clear();
        return containerSearchBelow(searched, stack, searchIntoSub);
    }
    if (mode == SM_FromStackTop) {
        DcmObject* top = stack.top();
        if (top != this)
            return top->search(searched, stack, mode, searchIntoSub);
        return containerSearchBelow(searched, stack, searchIntoSub);
    }
    if (mode != SM_AfterStackTop || !searchIntoSub)
        return DC_IllegalCall;

    // Where this object lies on the path, counted from the bottom; one below
    // the bottom when it is not on it.
    const Uint32 count = stack.card();
    Uint32 fromBottom = count; // not found
    for (Uint32 i = 0; i < count; ++i) {
        // For a path A, B, C from the bottom, count is 3. If this is A, fromBottom is 0 and the
        // child to look for is at 1, elem(1) = B. If this is not on the path, the child must be
        // the bottom entry, elem(2) = A.
        if (stack.elem(count - 1 - i) == this) {
            fromBottom = i;
            break;
        }
    }
    const Uint32 childFromBottom = (fromBottom == count) ? 0 : fromBottom + 1;
    if (childFromBottom >= count)
        return DC_TagNotFound; // this object is the top
    DcmObject* onPath = stack.elem(count - 1 - childFromBottom);

    DcmObject* child = nextInContainer(nullptr);
    while (child != nullptr && child != onPath)
        child = nextInContainer(child);
    if (child == nullptr)
        return DC_TagNotFound; // the path does not pass through a child of this

    // Each level first lets the child on the path continue, so the search resumes at the deepest
    // point. A failed call leaves that child on top, ready for the pop.
    DcmCondition result = child->search(searched, stack, SM_AfterStackTop, true);
    if (result == DC_Normal)
        return result;
    stack.pop();
    // Later siblings were not visited before the previous hit, so they are searched in full rather
    // than after a position.
    for (child = nextInContainer(child); child != nullptr; child = nextInContainer(child)) {
        stack.push(child);
        if (child->getTag() == searched)
            return DC_Normal;
        result = child->search(searched, stack, SM_FromStackTop, true);
        if (result == DC_Normal)
            return result;
        stack.pop();
    }
    return result;
}

// The stack gathers a flat list of failed nodes, not a path, with the container ahead of its
// children. A child's error outranks the container's own in the result, and the last failing child
// wins.
DcmCondition DcmObject::containerCollectErrors(DcmObjectStack& stack)
{
    DcmCondition result = DcmObject::collectErrors(stack);
    DcmCondition childResult = DC_Normal;
    for (DcmObject* child = nextInContainer(nullptr); child != nullptr; child = nextInContainer(child)) {
        const DcmCondition c = child->collectErrors(stack);
        if (c != DC_Normal)
            childResult = c;
    }
    if (childResult != DC_Normal)
        result = childResult;
    return result;
}

DcmCondition DcmObject::loadAllValuesIn(DcmObjectList& children)
{
    DcmCondition result = DC_Normal;
    // The walk uses the list's own current position, so loading a child must not move it.
    for (DcmObject* child = children.seek(LP_First); child != nullptr; child = children.seek(LP_Next)) {
        const DcmCondition c = child->loadAllValues();
        if (c != DC_Normal)
            result = c;
    }
    return result;
}

DcmCondition DcmObject::containerLoadAllValues()
{
    DcmCondition result = DC_Normal;
    for (DcmObject* child = nextInContainer(nullptr); child != nullptr; child = nextInContainer(child)) {
        const DcmCondition c = child->loadAllValues();
        // A failure does not stop the loop: the remaining children are still loaded, and the last
        // failure is returned.
        if (c != DC_Normal)
            result = c;
    }
    return result;
}

Uint32 DcmObject::containerLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    Uint32 sum = 0;
    for (DcmObject* child = nextInContainer(nullptr); child != nullptr; child = nextInContainer(child))
        sum += child->getEncodedLength(syntax, encoding);
    return sum;
}

bool DcmObject::containerCanWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax)
{
    // Tested ahead of the children, so that even an empty container refuses an unknown syntax; for
    // a known one, an empty container answers true.
    if (newSyntax == TS_Unknown)
        return false;
    for (DcmObject* child = nextInContainer(nullptr); child != nullptr; child = nextInContainer(child))
        if (!child->canWriteInSyntax(newSyntax, oldSyntax))
            return false;
    return true;
}

DcmCondition DcmObject::containerVerify(bool autoCorrect)
{
    DcmCondition result = DC_Normal;
    // The loop goes on after a failure so that autoCorrect reaches every child.
    for (DcmObject* child = nextInContainer(nullptr); child != nullptr; child = nextInContainer(child))
        if (child->verify(autoCorrect) != DC_Normal)
            result = DC_CorruptedData;
    // Taken only after the children are verified, since their corrections can change the lengths
    // it depends on.
    if (autoCorrect)
        length = getLength(TS_LittleEndianImplicit, LEN_Undefined);
    // This replaces any earlier condition, so a container whose children all pass returns to
    // DC_Normal.
    condition = result;
    return condition;
}
