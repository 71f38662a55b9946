#ifndef DATAMODEL_DCMMETAINFO_H
#define DATAMODEL_DCMMETAINFO_H

#include "datamodel/DcmItem.h"

// Bytes of the preamble and of the magic "DICM" after it.
const Uint32 DCM_PreambleLength = 128;
const Uint32 DCM_MagicLength = 4;

// The file meta information header: the 128-byte preamble, "DICM" and the
// group 0002 elements, always read and written in explicit VR little
// endian.  Files without preamble and without meta header are accepted: the
// meta header is then empty and its syntax unknown.
class DcmMetaInfo : public DcmItem
{
public:
    // Tag (fffe,e000), length 0, preamble cleared.
    DcmMetaInfo();
    // Copies the item part, the preamble, whether it was used and the meta
    // syntax; the preamble's read state starts anew.
    DcmMetaInfo(const DcmMetaInfo& other);
    ~DcmMetaInfo() override;

    DcmVRCode ident() const override { return EVR_metainfo; }
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    // The elements in explicit VR little endian plus the 132 bytes of
    // preamble and magic, whatever syntax is asked.
    Uint32 getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding) override;
    void beginTransfer() override;
    void endTransfer() override;
    // TS_Unknown looks for the preamble and detects the syntax of the meta
    // elements; any other syntax reads nothing.
    DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) override;
    // Preamble and "DICM" (when the header is not empty or had a preamble),
    // then the elements in explicit VR little endian.
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;

    void clearPreamble();
    // The 128 preamble bytes followed by the 4 magic bytes.
    const Uint8* getPreamble() const { return preamble; }
    bool isPreambleUsed() const { return preambleUsed; }
    // The syntax the meta elements were found in; TS_Unknown when the file
    // had no meta header.
    DcmTransferSyntaxId getMetaSyntax() const { return metaSyntax; }

private:
    DcmMetaInfo& operator=(const DcmMetaInfo&);

    // Reads the preamble in as many calls as the stream needs; sets
    // preambleUsed and, once done, the detected syntax of the elements.
    DcmCondition checkAndReadPreamble(DcmStream& stream, DcmTransferSyntaxId& detected);
    // Whether the next two bytes are group 0002 in either byte order.
    DcmCondition nextTagIsMeta(DcmStream& stream, bool& isMeta);
    DcmCondition readGroupLength(DcmStream& stream, DcmTransferSyntaxId syntax,
                                 DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength);
    DcmCondition readMetaElements(DcmStream& stream, DcmGroupLengthMode groupLengthMode,
                                  Uint32 maxReadLength);

    Uint8 preamble[DCM_PreambleLength + DCM_MagicLength];
    bool preambleUsed;
    DcmTransferState preambleState;
    DcmTransferSyntaxId metaSyntax;
    // The syntax of the elements as detected after the preamble.
    DcmTransferSyntaxId detectedSyntax;
    // Bytes of the preamble and magic read or written so far.
    Uint32 preambleBytes;
    // Whether the first element has been looked at for the group length.
    bool groupLengthDone;
};

#endif
