#ifndef DATAMODEL_DCMITEM_H
#define DATAMODEL_DCMITEM_H

#include "datamodel/DcmElement.h"
#include "datamodel/DcmObject.h"
#include "datamodel/DcmObjectList.h"

class DcmFileStream;

// The container of elements: the item of a sequence and the base of the
// data set, the meta header and the directory record.  Its elements are
// always in ascending tag order and no two have the same tag.  The item owns
// its elements.
//
// Reading and writing are incremental: begin the transfer, call read (or
// write) until it answers something else than
// DC_StreamMustBeProcessedByClient, end the transfer.  Between calls the
// element being read is kept aside, so that the next call resumes on it.
class DcmItem : public DcmObject
{
public:
    // The item tag (fffe,e000), length 0.
    DcmItem();
    DcmItem(const DcmTag& tag, Uint32 length);
    // A deep copy: every element (sequences with their items) is copied
    // through copyDcmObject, so the copy owns all it holds and changes to
    // either side never reach the other.  Also the read start position.
    DcmItem(const DcmItem& other);
    ~DcmItem() override;

    DcmVRCode ident() const override { return EVR_item; }
    bool isLeafNode() const override { return false; }
    DcmObject* nextInContainer(const DcmObject* child) override;
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    void beginTransfer() override;
    void endTransfer() override;
    Uint32 getVM() override { return 1; }
    // Header (8 bytes: tag and 4-byte length) plus the elements, plus the
    // item delimitation item with LEN_Undefined.
    Uint32 getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding) override;
    // The sum of the elements' encoded lengths.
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

    // A new copy of any element, of the class its ident names (the caller
    // owns it).  Containers and internal idents are refused with a warning
    // and null, as is a null source.
    static DcmObject* copyDcmObject(DcmObject* source);

    virtual Uint32 getElementCount();
    // Inserts in tag order.  An element with the same tag is replaced (and
    // deleted) with replaceOld, else DC_DoubledTag and the caller keeps the
    // new element.
    virtual DcmCondition insert(DcmElement* element, bool replaceOld = false);
    // The n-th element (0-based), or null with DC_IllegalCall.
    virtual DcmElement* getElement(Uint32 n);
    // The same without a word to the item's condition: for walks that only
    // look, as every file of a worklist scan is looked at.
    DcmElement* elementAt(Uint32 n)
    {
        return n < elementList.card() ? static_cast<DcmElement*>(elementList.seekTo(n)) : nullptr;
    }
    // Each unlinks an element and hands it to the caller.
    virtual DcmElement* remove(const DcmTagId& tag);
    virtual DcmElement* remove(DcmObject* element);
    virtual DcmElement* remove(Uint32 n);
    // Removes, creates or recomputes the group length elements (gggg,0000)
    // and removes or adds the data set trailing padding (fffc,fffc), also in
    // the items of sequences.
    virtual DcmCondition addGroupLengthElements(DcmGroupLengthMode gl, DcmPaddingMode pad,
                                                DcmTransferSyntaxId syntax,
                                                DcmLengthEncoding encoding, Uint32 padLength,
                                                Uint32 subPadLength, Uint32 instanceLength);

    // Reads an element header (tag, VR in explicit VR, length).  Nothing is
    // consumed when the whole header is not there yet; the putback mark
    // stays set so that readSubElement can give the header back.
    DcmCondition readTagAndLength(DcmStream& stream, DcmTransferSyntaxId syntax,
                                  DcmTag& newTag, Uint32& newLength, Uint32& bytesRead);
    // Creates the element for a header read and reads its value.
    DcmCondition readSubElement(DcmStream& stream, DcmTag& newTag, Uint32 newLength,
                                DcmTransferSyntaxId syntax, DcmGroupLengthMode groupLengthMode,
                                Uint32 maxReadLength);
    // The usual element of a file, read in one step: when the stream's
    // buffer holds its header and its whole value, the VR is a standard one
    // of text, numbers or tags, the length is even and at most
    // maxReadLength, and the tag comes after the last one of the list, the
    // element is read as readTagAndLength and readSubElement read it (the
    // result in result, the header's size in bytesRead) and true comes
    // back.  Anything else, which those two have more to say about, gives
    // false with nothing taken from the stream.
    bool readHeldElement(DcmFileStream& file, const DcmTransferSyntax& xfer, Uint32 maxReadLength,
                         Uint32& bytesRead, DcmCondition& result);
    // After a held read: the elements that follow whole in the buffer, one
    // after another, until the item's length is reached or one is not held
    // (with metaGroupOnly, also at the first of another group than 0002).
    // Each leaves what the reader's general steps would: the element
    // complete and the bytes taken counted from the stream's position,
    // which a held read keeps valid, as it keeps the stream's condition.
    void readHeldElementsAfter(DcmFileStream& file, const DcmTransferSyntax& xfer, Uint32 maxReadLength,
                               bool metaGroupOnly, DcmCondition& result);
    // Whether the two bytes of a tag's group are 0002, in either byte order.
    static bool beginsMetaGroup(const Uint8* group)
    {
        return (group[0] == 0x02 && group[1] == 0x00) || (group[0] == 0x00 && group[1] == 0x02);
    }
    // The general way: readTagAndLength, then readSubElement for the header
    // read (result says how each went).  False when the header could not
    // be read, and nothing more was done.
    bool readHeaderAndSubElement(DcmStream& stream, DcmTransferSyntaxId syntax,
                                 DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength,
                                 DcmCondition& result);

protected:
    // True for a container that ends where its stream ends (the data set):
    // there the end of the stream between two elements is the normal end.
    // Anywhere else it means the data were cut short.
    virtual bool endsWithStream() const { return false; }
    // The element read in progress (lastElementComplete false), continued
    // until it is complete.
    DcmCondition continueSubElement(DcmStream& stream, DcmTransferSyntaxId syntax,
                                    DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength);
    // Reads elements until the item's length is reached, a delimitation item
    // ends it, the stream ends or runs short.
    DcmCondition readElements(DcmStream& stream, DcmTransferSyntaxId syntax,
                              DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength);
    // The next writeElements begins at the first element.
    void startWritingElements();
    // Writes the elements from the one an earlier call stopped at.
    DcmCondition writeElements(DcmStream& stream, DcmTransferSyntaxId syntax,
                               DcmLengthEncoding encoding);
    // An element has been made for the last header read and its value is
    // still being read.
    bool elementInProgress() const { return pendingElement != nullptr; }
    // Forgets the read in progress, deleting an element that was never
    // inserted.
    void dropPendingElement();
    void deleteElements();
    // Prints every element at level + 1.
    void printElements(std::ostream& out, bool showFullData, int level,
                       const char* pixelFileName, Uint32* pixelCounter);

    DcmObjectList elementList;
    bool lastElementComplete;

private:
    // Whether the element whose read is under way (pendingElement) is one
    // that was refused by the list (a second element with the same tag):
    // that one is read to its end, so that the stream stays in step, and
    // then deleted.  Beside the flag above, so that the two share a word.
    bool pendingIsDuplicate;

protected:
    Uint32 startPosition;

private:
    DcmItem& operator=(const DcmItem&);

    // readTagAndLength when at least eight bytes are there.
    DcmCondition readWholeHeader(DcmStream& stream, const DcmTransferSyntax& xfer, DcmTag& newTag,
                                 Uint32& newLength, Uint32& bytesRead);

    // Makes element the list's current node; false when it is not there.
    bool seekElement(const DcmObject* element);
    // Deletes the group length elements here and in the items of the
    // sequences inside, and nothing else: what reading without group
    // lengths asks for after every read.
    void removeGroupLengths();
    // Finishes the element read in progress once it is complete.
    void finishPendingElement();

    // The element whose read is under way.
    DcmElement* pendingElement;
    // The element at which an interrupted write resumes.
    DcmObject* writeCursor;
};

// Whether the stream holds no more data: at its end, or a memory stream
// whose data were marked complete with nothing left (also when no buffer
// was attached at all).
bool dcmStreamAtEnd(DcmStream& stream);

// The element factory: the element class for a tag's VR, with the given
// tag and length.  The delimitation and item tags make no element
// (DC_ItemEnd, DC_SequenceEnd, DC_InvalidTag).
DcmCondition dcmCreateElement(DcmElement*& out, const DcmTag& tag, Uint32 length);

#endif
