#ifndef DATAMODEL_DCMOBJECT_H
#define DATAMODEL_DCMOBJECT_H

#include <cstddef>
#include <iosfwd>
#include <new>

#include "datamodel/DcmCodingModes.h"
#include "datamodel/DcmCondition.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmStream.h"
#include "datamodel/DcmTag.h"
#include "datamodel/DcmTransferSyntax.h"
#include "foundation/FndTypes.h"

enum DcmTransferState : int
{
    TRS_Init = 0,          // a transfer has begun, nothing moved yet
    TRS_Ready = 1,         // complete
    TRS_InWork = 2,        // partly read or written; the next call resumes
    TRS_NotInitialized = 3 // no transfer begun: read and write refuse
};

enum DcmSearchMode : int
{
    SM_FromHere = 0,
    SM_FromStackTop = 1,
    SM_AfterStackTop = 2
};

class DcmObjectList;

// The length of a container (and of an item) read with the undefined-length
// form, closed by a delimitation item.
const Uint32 DCM_UndefinedLength = 0xFFFFFFFFu;

// The base of every node of a data set: elements, items, data sets,
// sequences, the meta header and the file format.
class DcmObject
{
public:
    // Every node of a data set comes from the recycled memory of
    // DcmObjectPool.h: reading file after file makes and frees the same
    // objects again and again.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

    DcmObject(const DcmTag& tag, Uint32 length);
    DcmObject(const DcmObject& other);
    DcmObject& operator=(const DcmObject& other);

    // One formatted line of a print: tag, VR name, text, length, VM and the
    // attribute name.
    virtual void printLine(std::ostream& out, bool showFullData, int level,
                           const DcmTag& tag, Uint32 length, const char* text);
    virtual void printLine(std::ostream& out, bool showFullData, int level, const char* text);
    // Tag, VR (explicit VR) and length in the syntax's encoding.
    virtual DcmCondition writeHeader(DcmStream& stream, DcmTransferSyntaxId syntax,
                                     Uint32& writtenBytes);
    // Empty, and inline so that the destruction of a node folds into that
    // of its class.
    virtual ~DcmObject() {}

    // An element answers its VR, a container its identity code.
    virtual DcmVRCode ident() const = 0;
    virtual bool isLeafNode() const = 0;
    // Containers: the child after child, or the first child for null.
    virtual DcmObject* nextInContainer(const DcmObject* child);
    virtual void print(std::ostream& out, bool showFullData = false, int level = 0,
                       const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) = 0;
    virtual void beginTransfer();
    virtual void endTransfer();
    virtual DcmCondition setVR(DcmVRCode vr);
    virtual Uint32 getVM() = 0;
    virtual Uint32 getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding) = 0;
    virtual Uint32 getLength(DcmTransferSyntaxId syntax = TS_LittleEndianImplicit,
                             DcmLengthEncoding encoding = LEN_Explicit) = 0;
    virtual bool canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax) = 0;
    virtual DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                              DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) = 0;
    virtual DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                               DcmLengthEncoding encoding) = 0;
    virtual DcmCondition clear() = 0;
    virtual DcmCondition verify(bool autoCorrect = false) = 0;
    virtual DcmCondition nextInTree(DcmObjectStack& stack, bool intoSub);
    virtual DcmCondition search(const DcmTagId& tag, DcmObjectStack& stack,
                                DcmSearchMode mode, bool searchIntoSub);
    // Pushes the object when its condition is not DC_Normal.
    virtual DcmCondition collectErrors(DcmObjectStack& stack);
    virtual DcmCondition loadAllValues() = 0;

    const DcmTag& getTag() const { return tag; }
    Uint16 getGTag() const { return tag.getGroup(); }
    Uint16 getETag() const { return tag.getElement(); }
    DcmVRCode getVR() const { return tag.getEVR(); }
    const char* getTagName() const { return tag.getTagName(); }
    DcmCondition getCondition() const { return condition; }
    DcmTransferState getTransferState() const { return transferState; }
    Uint32 getTransferredBytes() const { return transferredBytes; }
    Uint32 getLengthField() const { return length; }

    // Group and element, each 2 bytes in the syntax's byte order.
    static DcmCondition writeTag(DcmStream& stream, const DcmTag& tag, DcmTransferSyntaxId syntax);

protected:
    // The checks that open a read call.  False when the call answers the
    // condition as it then stands: DC_IllegalCall with no transfer begun,
    // the condition of a read already complete, or the stream's failure.
    bool readMayProceed(DcmStream& stream);
    // The checks that open a write call.  False when the call answers
    // answer at once: DC_IllegalCall (kept as the condition too) with no
    // transfer begun, the stream's failure, or the condition of a write
    // already complete.
    bool writeMayProceed(DcmStream& stream, DcmCondition& answer);
    // The item or sequence delimitation item that closes an undefined
    // length: the tag and a zero length, once the stream has room for both.
    static DcmCondition writeDelimitationItem(DcmStream& stream, const DcmTagId& delimiter,
                                              DcmTransferSyntaxId syntax);

    // The behaviour that every container shares, over the children it hands
    // out through nextInContainer: the tree walk, the search in its three
    // modes, error collection and the loading of deferred values.
    DcmCondition containerNextInTree(DcmObjectStack& stack, bool intoSub);
    DcmCondition containerSearch(const DcmTagId& tag, DcmObjectStack& stack,
                                 DcmSearchMode mode, bool searchIntoSub);
    // The search below this container (the children in order).
    DcmCondition containerSearchBelow(const DcmTagId& tag, DcmObjectStack& stack, bool searchIntoSub);
    DcmCondition containerCollectErrors(DcmObjectStack& stack);
    DcmCondition containerLoadAllValues();
    // containerLoadAllValues over a list of children, walked directly.
    static DcmCondition loadAllValuesIn(DcmObjectList& children);
    // The sum of the children's encoded lengths.
    Uint32 containerLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding);
    // False for an unknown syntax or when any child cannot be written in it.
    bool containerCanWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax);
    // Verifies every child (DC_CorruptedData when any fails, also kept as
    // the condition); autoCorrect sets the length to what the children hold.
    DcmCondition containerVerify(bool autoCorrect);

    DcmTag tag;
    Uint32 length;
    DcmTransferState transferState;
    DcmCondition condition;
    Uint32 transferredBytes;
};

#endif
