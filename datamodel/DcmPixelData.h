#ifndef DATAMODEL_DCMPIXELDATA_H
#define DATAMODEL_DCMPIXELDATA_H

#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmPixelCodec.h"
#include "datamodel/DcmPixelSequence.h"
#include "foundation/FndList.h"
#include "foundation/FndTypes.h"

// One encapsulated form of the pixel data: the syntax, the codec parameter
// it was made with (null for none) and the fragments.  Owns the parameter
// and the sequence.
class DcmPixelRepresentation
{
public:
    // The parameter is cloned; the sequence is taken over.
    DcmPixelRepresentation(DcmTransferSyntaxId repType, const DcmCodecParameter* repParam,
                           DcmPixelSequence* pixSeq);
    // A deep copy: a cloned parameter and a copy of the sequence.
    DcmPixelRepresentation(const DcmPixelRepresentation& other);
    ~DcmPixelRepresentation();

    // Same syntax, and no parameter on either side or equal parameters.
    bool operator==(const DcmPixelRepresentation& other) const;

    DcmTransferSyntaxId repType;
    DcmCodecParameter* repParam;
    DcmPixelSequence* pixSeq;

private:
    DcmPixelRepresentation& operator=(const DcmPixelRepresentation&);
};

typedef FndList<DcmPixelRepresentation*> DcmRepresentationList;
typedef DcmRepresentationList::iterator DcmRepresentationIterator;

// Pixel Data (7fe0,0010): the native value in the element's own buffer and
// any number of encapsulated representations, one of them (or the native
// one) current: the one that is printed, measured and written.  Changing
// between them needs a codec from the registry, and none is registered, so
// only the representations that were read or put can be selected.
class DcmPixelData : public DcmSwitchingOtherByteOtherWord
{
public:
    DcmPixelData(const DcmTag& tag, Uint32 length);
    // Copies every representation and which one is current.
    DcmPixelData(const DcmPixelData& other);
    ~DcmPixelData() override;

    DcmVRCode ident() const override { return EVR_PixelData; }
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    void beginTransfer() override;
    void endTransfer() override;
    DcmCondition setVR(DcmVRCode vr) override;
    // Of the representation for the syntax; 0 and DC_RepresentationNotFound
    // when there is none.
    Uint32 getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding) override;
    Uint32 getLength(DcmTransferSyntaxId syntax = TS_LittleEndianImplicit,
                     DcmLengthEncoding encoding = LEN_Explicit) override;
    // Whether a representation for the syntax exists; no conversion is
    // considered.
    bool canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax) override;
    DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) override;
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;
    DcmCondition loadAllValues() override;

    // A new native value replaces every representation.
    DcmCondition putUint8Array(const Uint8* bytes, Uint32 count) override;
    DcmCondition putUint16Array(const Uint16* words, Uint32 count) override;

    // Makes the representation for repType (and repParam) current,
    // converting through a codec when needed.  pixelStack is the path from
    // the data set down to this element.  DC_CannotChangeRepresentation
    // when no codec can make it; what exists is never changed by a failure.
    DcmCondition selectRepresentation(DcmTransferSyntaxId repType, const DcmCodecParameter* repParam,
                                      DcmObjectStack& pixelStack);

    // The encapsulated representation that is current, or null for the
    // native one.
    DcmPixelRepresentation* getCurrentRepresentation();
    Uint32 getRepresentationCount() const { return representations.size(); }
    bool hasUnencapsulated() const { return existUnencapsulated; }
    DcmVRCode getUnencapsulatedVR() const { return unencapsulatedVR; }

protected:
    // The entry for syntax whose parameter accepts repParam (any entry of
    // the syntax for null), the current one first.
    DcmCondition findRepresentationEntry(DcmTransferSyntaxId syntax, const DcmCodecParameter* repParam,
                                         DcmRepresentationIterator& found);
    // The entry equal to (syntax, repParam), null matching only null.
    DcmCondition findConformingRepresentation(DcmTransferSyntaxId syntax, const DcmCodecParameter* repParam,
                                              DcmRepresentationIterator& found);

private:
    DcmPixelData& operator=(const DcmPixelData&);

    // The native value can be written: it was read or put, or there is no
    // value of any kind (written empty).
    bool nativeAvailable();
    // What a write in syntax takes its value from: the entry of an
    // encapsulated syntax, or null for the native value.  Where that is
    // missing, DC_RepresentationNotFound, also set as the condition.
    DcmCondition findWrittenRepresentation(DcmTransferSyntaxId syntax, DcmPixelRepresentation*& entry);
    void makeNativeCurrent();
    // Stores a native value through put, under the native VR; only a value
    // that was really stored replaces the representations.
    template <typename Put>
    DcmCondition putNative(Put put);
    void makeCurrent(DcmRepresentationIterator entry);
    void deleteRepresentations();
    // Takes over pixSeq; replaces an equal entry; the new entry becomes
    // current.
    DcmCondition insertRepresentation(DcmTransferSyntaxId repType, const DcmCodecParameter* repParam,
                                      DcmPixelSequence* pixSeq);
    DcmCondition encodeTo(DcmTransferSyntaxId fromType, const DcmCodecParameter* fromParam,
                          DcmPixelSequence* fromPixSeq, DcmTransferSyntaxId toType,
                          const DcmCodecParameter* toParam, DcmObjectStack& pixelStack);
    DcmCondition decodeFrom(DcmTransferSyntaxId fromType, const DcmCodecParameter* fromParam,
                            DcmPixelSequence* fromPixSeq, DcmObjectStack& pixelStack);

    DcmRepresentationList representations;
    // end() stands for the native representation.
    DcmRepresentationIterator baseRep;
    DcmRepresentationIterator currentRep;
    bool existUnencapsulated;
    DcmVRCode unencapsulatedVR;
    DcmPixelSequence* pixSeqForWrite;
};

#endif
