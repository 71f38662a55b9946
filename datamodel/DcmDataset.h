#ifndef DATAMODEL_DCMDATASET_H
#define DATAMODEL_DCMDATASET_H

#include "datamodel/DcmItem.h"

// The top-level item of a DICOM object: the data set of a file and the
// command set or data set of a DIMSE message.  It has no header of its own
// and ends where its stream ends.  It remembers the transfer syntax it was
// read in, and can detect that syntax from the first bytes.
//
// Reading from a memory stream: beginTransfer, then attach a buffer and
// call read until it answers something else than
// DC_StreamMustBeProcessedByClient (mark the end of the data before the
// last call), then endTransfer.  Writing: beginTransfer, call write and
// drain the stream's buffer while it answers
// DC_StreamMustBeProcessedByClient, then endTransfer.
class DcmDataset : public DcmItem
{
public:
    // Tag (fffe,e000), undefined length.
    DcmDataset();
    // Copies the item part and the syntax the source was read in.
    DcmDataset(const DcmDataset& other);
    ~DcmDataset() override;

    DcmVRCode ident() const override { return EVR_dataset; }
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    // No header and no delimiter: the elements only.
    Uint32 getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding) override;
    bool canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax) override;
    // TS_Unknown makes the data set detect its syntax from the first bytes.
    // The end of the stream between two elements is the normal end.
    DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) override;
    // With group lengths recomputed and padding unchanged.
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;
    // TS_Unknown writes in the syntax the data set was read in.  The group
    // length and padding pass runs on the first call.
    virtual DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                               DcmLengthEncoding encoding, DcmGroupLengthMode gl,
                               DcmPaddingMode pad, Uint32 padLength, Uint32 subPadLength,
                               Uint32 instanceLength);

    DcmTransferSyntaxId getOriginalXfer() const { return sourceTransferSyntax; }

    // The syntax guessed from the next 6 bytes, which stay in the stream.
    // Fewer than 6 bytes give implicit VR little endian.
    static DcmTransferSyntaxId checkTransferSyntax(DcmStream& stream);

protected:
    bool endsWithStream() const override { return true; }

private:
    DcmDataset& operator=(const DcmDataset&);

    DcmTransferSyntaxId sourceTransferSyntax;
};

#endif
