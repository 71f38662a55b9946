#ifndef DATAMODEL_DCMPIXELSEQUENCE_H
#define DATAMODEL_DCMPIXELSEQUENCE_H

#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "foundation/FndTypes.h"

// One fragment of encapsulated pixel data: tag (fffe,e000) and a 4-byte
// length, never a VR, in every syntax; the value is bytes.
class DcmPixelItem : public DcmOtherByteOtherWord
{
public:
    DcmPixelItem(const DcmTag& tag, Uint32 length);
    DcmPixelItem(const DcmPixelItem& other);
    DcmPixelItem& operator=(const DcmPixelItem& other) = default;
    ~DcmPixelItem() override;

    DcmCondition writeHeader(DcmStream& stream, DcmTransferSyntaxId syntax, Uint32& writtenBytes) override;
    DcmVRCode ident() const override { return EVR_pi; }
};

// The encapsulated pixel data of one transfer syntax: pixel items of
// undefined total length, closed by a sequence delimitation item.  The
// items stay in the syntax they were read or first written in.
class DcmPixelSequence : public DcmSequenceOfItems
{
public:
    // tag is the pixel data element's; the sequence's VR is OB.
    DcmPixelSequence(const DcmTag& tag, Uint32 length);
    // Also copies the pixel items.
    DcmPixelSequence(const DcmPixelSequence& other);
    ~DcmPixelSequence() override;

    DcmVRCode ident() const override { return EVR_pixelSQ; }
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    // Written with undefined length always, so the delimiter always counts.
    Uint32 getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding) override;
    // Only in the encapsulated syntax the items are encoded in.
    bool canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax) override;
    DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) override;
    // Always with undefined length, whatever encoding is asked for.
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;

    // The operations on plain items do not apply here.
    DcmCondition prepend(DcmItem* item) override;
    DcmCondition insert(DcmItem* item, Uint32 position, bool before = false) override;
    DcmCondition append(DcmItem* item) override;
    DcmItem* getItem(Uint32 n) override;
    DcmItem* remove(DcmItem* item) override;
    DcmItem* remove(Uint32 n) override;

    // After the item at position (from 0); a position past the end appends.
    DcmCondition insert(DcmPixelItem* item, Uint32 position);
    DcmCondition getItem(DcmPixelItem*& item, Uint32 n);
    // Unlinks the item; the caller then owns it.
    DcmCondition remove(DcmPixelItem* item);
    DcmCondition remove(DcmPixelItem*& item, Uint32 n);

    DcmTransferSyntaxId getEncodingSyntax() const { return encodingSyntax; }

protected:
    // Pixel items instead of items.
    DcmCondition createSubObject(DcmObject*& out, const DcmTag& tag, Uint32 length) override;

private:
    DcmPixelSequence& operator=(const DcmPixelSequence&);

    // Refuses a syntax other than the one the items are in.
    bool acceptSyntax(DcmTransferSyntaxId syntax);

    DcmTransferSyntaxId encodingSyntax;
};

#endif
