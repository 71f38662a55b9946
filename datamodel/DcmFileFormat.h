#ifndef DATAMODEL_DCMFILEFORMAT_H
#define DATAMODEL_DCMFILEFORMAT_H

#include "datamodel/DcmSequenceOfItems.h"

class DcmDataset;
class DcmMetaInfo;

// A whole DICOM file: item 0 is the meta header, item 1 the data set.
//
// Reading a file:
//     DcmFileStream stream(name, DCM_ReadMode, true);
//     DcmFileFormat file;
//     file.beginTransfer();
//     DcmCondition c = file.read(stream, TS_Unknown, GL_NoChange, 4096);
//     file.endTransfer();
//     DcmDataset* dataset = file.getDataset();
// Values longer than the maximum read length stay in the file and are
// loaded when first used, so the file must stay in place meanwhile.
//
// Writing a file: beginTransfer, write (which fills the meta header from the
// data set first), endTransfer.
class DcmFileFormat : public DcmSequenceOfItems
{
public:
    // Tag (fffe,fffe); a new empty meta header and data set.
    DcmFileFormat();
    // A deep copy of the source's meta header and data set.
    DcmFileFormat(const DcmFileFormat& other);
    ~DcmFileFormat() override;

    DcmVRCode ident() const override { return EVR_fileFormat; }
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    Uint32 getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding) override;
    // The data set's answer; false without data set.
    bool canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax) override;
    // Preamble, meta header, then the data set in the syntax the meta header
    // names (detected when it names none or no meta header is there).
    DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) override;
    // With group lengths recomputed and padding unchanged.
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;
    // Refused: the file keeps its two parts.
    DcmCondition clear() override;
    DcmItem* remove(DcmItem* item) override;
    DcmItem* remove(Uint32 n) override;

    // Fills the meta header from the data set for writing in syntax.
    virtual DcmCondition validateMetaInfo(DcmTransferSyntaxId syntax);
    // TS_Unknown writes in the syntax the data set was read in; the virtual
    // big endian implicit syntax cannot be written to a file.
    virtual DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                               DcmLengthEncoding encoding, DcmGroupLengthMode gl, DcmPaddingMode pad,
                               Uint32 padLength, Uint32 subPadLength, Uint32 instanceLength);
    // Refused as well; the three-argument insert of the sequence is not.
    virtual DcmCondition insert(DcmItem* item, Uint32 position);
    using DcmSequenceOfItems::insert;

    // Item 0 when it is a meta header, else null with DC_IllegalCall.
    DcmMetaInfo* getMetaInfo();
    // Item 1 when it is a data set, else null with DC_IllegalCall.
    DcmDataset* getDataset();

private:
    DcmFileFormat& operator=(const DcmFileFormat&);
};

#endif
