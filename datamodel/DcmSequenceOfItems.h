#ifndef DATAMODEL_DCMSEQUENCEOFITEMS_H
#define DATAMODEL_DCMSEQUENCEOFITEMS_H

#include "datamodel/DcmElement.h"
#include "datamodel/DcmObjectList.h"

class DcmItem;

// The element of VR SQ: an ordered list of items, of explicit length or of
// undefined length closed by a sequence delimitation item.  Also the base of
// the file format and of the encapsulated pixel sequence, whose children are
// pixel items: the read, write and container code here therefore works on
// DcmObject and asks the children only through their virtual operations.
//
// The value buffer of the element base is not used.  The sequence owns its
// items.
class DcmSequenceOfItems : public DcmElement
{
public:
    DcmSequenceOfItems(const DcmTag& tag, Uint32 length);
    // A deep copy: every item is copied by its class (item, meta header,
    // data set, pixel item), so the copy owns all it holds.  Any other
    // content becomes an empty item with an error message.  Also the read
    // start position.
    DcmSequenceOfItems(const DcmSequenceOfItems& other);
    ~DcmSequenceOfItems() override;

    DcmVRCode ident() const override { return EVR_SQ; }
    bool isLeafNode() const override { return false; }
    DcmObject* nextInContainer(const DcmObject* child) override;
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    void beginTransfer() override;
    void endTransfer() override;
    Uint32 getVM() override { return 1; }
    Uint32 getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding) override;
    Uint32 getLength(DcmTransferSyntaxId syntax = TS_LittleEndianImplicit,
                     DcmLengthEncoding encoding = LEN_Explicit) override;
    bool canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax) override;
    DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) override;
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;
    DcmCondition clear() override;
    DcmCondition verify(bool autoCorrect = false) override;
    DcmCondition nextInTree(DcmObjectStack& stack, bool intoSub) override;
    DcmCondition search(const DcmTagId& tag, DcmObjectStack& stack,
                        DcmSearchMode mode, bool searchIntoSub) override;
    DcmCondition collectErrors(DcmObjectStack& stack) override;
    DcmCondition loadAllValues() override;

    // Reads an item header: tag and a 4-byte length, never a VR.  Nothing is
    // consumed when the 8 bytes are not there yet.
    virtual DcmCondition readTagAndLength(DcmStream& stream, DcmTransferSyntaxId syntax,
                                          DcmTag& newTag, Uint32& newLength);
    // The item for a header: a directory record inside (0004,1220), a plain
    // item elsewhere; the delimitation tags answer DC_SequenceEnd and
    // DC_ItemEnd.
    virtual DcmCondition createSubItem(DcmItem*& out, const DcmTag& tag, Uint32 length);
    virtual DcmCondition searchSubFromHere(const DcmTagId& tag, DcmObjectStack& stack,
                                           bool searchIntoSub);
    // Passed on to every item; the last item's answer.
    virtual DcmCondition addGroupLengthElements(DcmGroupLengthMode gl, DcmPaddingMode pad,
                                                DcmTransferSyntaxId syntax,
                                                DcmLengthEncoding encoding, Uint32 padLength,
                                                Uint32 subPadLength, Uint32 instanceLength);
    virtual Uint32 getItemCount();
    virtual DcmCondition prepend(DcmItem* item);
    // Before (or after) the item at position; a position at or beyond the
    // count appends.
    virtual DcmCondition insert(DcmItem* item, Uint32 position, bool before);
    virtual DcmCondition append(DcmItem* item);
    // The n-th item, or null with DC_IllegalCall.
    virtual DcmItem* getItem(Uint32 n);
    // Unlinks and hands the item to the caller; null with DC_IllegalCall
    // when it is not there.
    virtual DcmItem* remove(DcmItem* item);
    virtual DcmItem* remove(Uint32 n);

protected:
    // Makes the child for a header met while reading.  Here it is the item
    // of createSubItem; a pixel sequence makes pixel items instead.  An
    // object made for a header that is no item header comes back with a
    // failure and is deleted by the caller.
    virtual DcmCondition createSubObject(DcmObject*& out, const DcmTag& tag, Uint32 length);
    // Creates the child for a header read and reads it.
    DcmCondition readSubItem(DcmStream& stream, const DcmTag& newTag, Uint32 newLength,
                             DcmTransferSyntaxId syntax, DcmGroupLengthMode groupLengthMode,
                             Uint32 maxReadLength);
    // The children of the list in order, also for pixel items.
    Uint32 childCount() const { return itemList.card(); }
    DcmObject* childAt(Uint32 n);
    // Links a child at the end; false for null.
    bool appendChild(DcmObject* child);
    // Links a child before (or after) the one at position; a position at or
    // beyond the count appends.  False for null.
    bool insertChild(DcmObject* child, Uint32 position, bool before);
    // Unlinks a child without deleting it; false when it is not in the list.
    bool unlinkChild(DcmObject* child);
    // Deletes every child.
    void deleteChildren();
    // Prints every child at level + 1 and the closing delimitation line.
    void printChildren(std::ostream& out, bool showFullData, int level, const char* pixelFileName,
                       Uint32* pixelCounter);

    DcmObjectList itemList;
    bool lastItemComplete;

private:
    // Set for a sequence that came as UN: its items are in implicit VR
    // little endian.  Beside the flag above, so that the two share a word.
    bool implicitLittleEndianContent;

protected:
    Uint32 startPosition;

private:
    DcmSequenceOfItems& operator=(const DcmSequenceOfItems&);

    // The copy of one child for the copy constructor; null only when memory
    // runs out.
    static DcmObject* copyOfItem(DcmObject* source);

    // Makes child the list's current node; false when it is not in the list.
    bool seekChild(const DcmObject* child);

    // The child whose read is under way while lastItemComplete is false.
    DcmObject* pendingChild;
    // The child at which an interrupted write resumes.
    DcmObject* writeCursor;
};

#endif
