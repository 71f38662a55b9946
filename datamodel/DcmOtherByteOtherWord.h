#ifndef DATAMODEL_DCMOTHERBYTEOTHERWORD_H
#define DATAMODEL_DCMOTHERBYTEOTHERWORD_H

#include "datamodel/DcmElement.h"
#include "foundation/FndTypes.h"

// Raw values: OB, OW, UN, the context VR "ox" and the values of tags the
// dictionary does not know.  The bytes are kept as they came; only OW
// values are converted between byte orders (in 16-bit units).  The value is
// handed out as bytes for every VR but OW, and as words for OW.
class DcmOtherByteOtherWord : public DcmElement
{
public:
    DcmOtherByteOtherWord(const DcmTag& tag, Uint32 length);
    DcmOtherByteOtherWord(const DcmOtherByteOtherWord& other);
    explicit DcmOtherByteOtherWord(const DcmElement& source);
    DcmOtherByteOtherWord& operator=(const DcmOtherByteOtherWord& other) = default;
    ~DcmOtherByteOtherWord() override;

    // The tag's own VR.
    DcmVRCode ident() const override;
    // With a pixel file name the value goes into a raw file of its own
    // instead of onto the line.
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    DcmCondition setVR(DcmVRCode vr) override;
    Uint32 getVM() override { return 1; }
    // Native pixel data cannot be written in an encapsulated syntax.
    bool canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax) override;
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;
    DcmCondition verify(bool autoCorrect = false) override;
    void afterValueLoaded() override;

    // Bytes: DC_IllegalCall for OW.  Words: only for OW.
    DcmCondition getUint8Array(Uint8*& bytes) override;
    DcmCondition getUint16Array(Uint16*& words) override;
    // Backslash-separated hexadecimal numbers: words for OW, else bytes.
    DcmCondition putString(const char* text) override;
    DcmCondition putUint8Array(const Uint8* bytes, Uint32 count) override;
    DcmCondition putUint16Array(const Uint16* words, Uint32 count) override;
    // A new value of count bytes (not for OW) or words (only for OW) that
    // the caller fills in place, replacing the old one: what putUint8Array
    // and putUint16Array would make of an array, without the array to copy
    // from.  Its values are undefined until filled (an odd byte count's pad
    // byte is 0).  Null with the condition for count 0 (no value) or
    // failure.
    virtual DcmCondition createUint8Array(Uint32 count, Uint8*& bytes);
    virtual DcmCondition createUint16Array(Uint32 count, Uint16*& words);

protected:
    // The value line, or (with a file name) the value written raw into
    // "<name>.<counter>.raw", created only when no such file exists.
    void printValueLine(std::ostream& out, bool showFullData, int level);
    void printToPixelFile(std::ostream& out, bool showFullData, int level,
                          const char* pixelFileName, Uint32* pixelCounter);
    // An odd value that is not OW gets a zero byte, counted.
    void alignValue();
    // Hands out the buffer in the local byte order; null for no value.
    DcmCondition handOut(void*& data);
    // Replaces the value by an unfilled one of byteCount bytes in the local
    // byte order and hands it out.
    DcmCondition createValue(Uint32 byteCount, void*& data);

private:
    void refuseCopySource();
    static bool acceptsCopySource(DcmVRCode vr);
};

// For values that are OB or OW by context (pixel and overlay data): the
// same value is handed out as bytes or as words on request; the buffer's
// layout and the tag's VR follow, also while writing.
class DcmSwitchingOtherByteOtherWord : public DcmOtherByteOtherWord
{
public:
    DcmSwitchingOtherByteOtherWord(const DcmTag& tag, Uint32 length);
    DcmSwitchingOtherByteOtherWord(const DcmSwitchingOtherByteOtherWord& other);
    DcmSwitchingOtherByteOtherWord& operator=(const DcmSwitchingOtherByteOtherWord& other) = default;
    ~DcmSwitchingOtherByteOtherWord() override;

    void beginTransfer() override;
    void endTransfer() override;
    DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) override;
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;

    DcmCondition getUint8Array(Uint8*& bytes) override;
    DcmCondition getUint16Array(Uint16*& words) override;
    DcmCondition putUint8Array(const Uint8* bytes, Uint32 count) override;
    DcmCondition putUint16Array(const Uint16* words, Uint32 count) override;
    // Not offered: the buffer's layout follows the view it is filled in.
    DcmCondition createUint8Array(Uint32 count, Uint8*& bytes) override;
    DcmCondition createUint16Array(Uint32 count, Uint16*& words) override;

    bool isVRSwitchedForWrite() const { return vrSwitchedForWrite; }
    DcmVRCode getCurrentVR() const { return currentVR; }

protected:
    // A write that changed the tag's VR from OB to OW for an implicit VR
    // syntax gives it back when it ends, also when it ends unfinished.
    void restoreVRAfterWrite();

    bool vrSwitchedForWrite;
    // The layout the buffer was last filled or handed out in: OB or OW.
    DcmVRCode currentVR;
};

// Overlay data (60xx,3000).
class DcmOverlayData : public DcmSwitchingOtherByteOtherWord
{
public:
    DcmOverlayData(const DcmTag& tag, Uint32 length);
    DcmOverlayData(const DcmOverlayData& other);
    DcmOverlayData& operator=(const DcmOverlayData& other) = default;
    ~DcmOverlayData() override;

    DcmVRCode ident() const override { return EVR_OverlayData; }
};

#endif
