#ifndef IMAGING_DIIMAGEBASE_H
#define IMAGING_DIIMAGEBASE_H

#include <cstdio>
#include <iosfwd>

#include "foundation/FndTypes.h"
#include "imaging/DiImageStatus.h"

class DcmElement;
class DiDocumentWrapper;
class DiMonochromeImage;
class DiOverlaySet;
class DiStoredPixelBase;

// Selects the constructor of DiImageBase that reads nothing (the
// overlay-only image).
struct DiNoPixelSetUp
{
};

// The abstract base of every image object.  Reading a document, it checks
// the image pixel module, takes frames, size, pixel size and bit layout,
// makes the pixel data unencapsulated and converts it into the
// input-representation.  A status other than DiStatusOk is final.
//
// The image handle, the print library and the renderer read the fields
// directly.
class DiImageBase
{
public:
    // Reads the document's image pixel module (nothing when document is null
    // or status is not DiStatusOk: the status becomes DiStatusBadDocument).
    DiImageBase(DiDocumentWrapper* document, DiImageStatus status);
    // Keeps document and status, everything else empty.
    DiImageBase(DiDocumentWrapper* document, DiImageStatus status, DiNoPixelSetUp);
    // A frame range of source: frames frameOffset .. frameOffset + count - 1
    // of its own.
    DiImageBase(const DiImageBase* source, Uint32 frameOffset, Uint32 count);
    // source with new Columns and Rows; with keepAspect the pixel is square.
    DiImageBase(const DiImageBase* source, Uint16 columns, Uint16 rows, int keepAspect);
    // source rotated (90 and 270 exchange the sizes) or flipped (any other
    // value).
    DiImageBase(const DiImageBase* source, int degrees);

    // 0: deletes the input-representation.
    virtual ~DiImageBase();
    // 1: bits when 1..32, else the default bits.
    virtual int normaliseBits(int bits) const;
    // 2: renders a frame into the caller's buffer; true on success.
    virtual bool renderFrameInto(void* buffer, Uint32 size, Uint32 frame, int bits, int planar) = 0;
    // 3: renders a frame; its output data or null.
    virtual const void* renderFrame(Uint32 frame, int bits, int planar) = 0;
    // 4: the current output data or null.
    virtual const void* currentOutput() const = 0;
    // 5: deletes the output-representation.
    virtual void discardOutput() = 0;
    // 6: overlay set 0 or 1; none here.
    virtual DiOverlaySet* overlaySet(unsigned int index) const;
    // 7: the image as a monochrome image; none here.
    virtual DiMonochromeImage* asMonochrome();
    // 8: a new image holding a frame range.
    virtual DiImageBase* copyFrames(Uint32 firstFrame, Uint32 count) const = 0;
    // 9: a new scaled or clipped image.
    virtual DiImageBase* copyScaled(signed long left, signed long top, Uint32 sourceColumns, Uint32 sourceRows,
                                    Uint32 columns, Uint32 rows, int interpolate, int keepAspect,
                                    Uint16 fillValue) const = 0;
    // 10
    virtual int flipInPlace(int horizontal, int vertical) = 0;
    // 11
    virtual DiImageBase* copyFlipped(int horizontal, int vertical) const = 0;
    // 12: exchanges the sizes for 90 and 270 and gives 1; 0 and nothing
    // changed for any other value.
    virtual int rotateInPlace(int degrees);
    // 13
    virtual DiImageBase* copyRotated(int degrees) const = 0;
    // 14
    virtual DiImageBase* copyAsMonochrome(double red, double green, double blue) const = 0;
    // 15: a new 24-bit device-independent bitmap of a frame (caller frees).
    virtual void* makeDib24(Uint32 frame) = 0;
    // 16: a bitmap of a frame, bits 8 or 32 (caller frees).
    virtual void* makePackedBitmap(Uint32 frame, int bits) = 0;
    // 17, 18, 19: portable graymap or pixmap, text or binary.
    virtual int writePnmFile(std::FILE* stream, Uint32 frame, int bits) = 0;
    virtual int writePnmStream(std::ostream& stream, Uint32 frame, int bits) = 0;
    virtual int writeRawPnmFile(std::FILE* stream, Uint32 frame, int bits) = 0;

    DiImageStatus getStatus() const { return imageStatus; }
    Uint16 getRows() const { return Rows; }
    Uint16 getColumns() const { return Columns; }
    Uint32 getNumberOfFrames() const { return numberOfFrames; }
    DiStoredPixelBase* getInputData() const { return inputData; }

    // Deletes the input-representation.
    void releaseInputRepresentation();
    // With DiFlagDetachPixelData: releases the PixelData value of the data
    // set ("INFO: detach pixel data").
    void detachPixelData();

    DiImageStatus imageStatus;
    // Not owned, not counted: the image handle keeps it alive longer.
    DiDocumentWrapper* document;
    Uint32 firstFrame;
    // The frames the image holds (never more than its pixel data reach).
    Uint32 numberOfFrames;
    Uint32 representativeFrame;
    Uint16 Rows;
    Uint16 Columns;
    // Physical size of a pixel horizontally and vertically (or the two
    // terms of the aspect ratio), 1.0 by default.
    double PixelWidth;
    double PixelHeight;
    Uint16 BitsAllocated;
    Uint16 BitsStored;
    Uint16 HighBit;
    // The bit depth used when a caller asks for none.
    int defaultBits;
    // PixelRepresentation is 1.
    int hasSignedData;
    int hasPixelSpacing;
    int hasImagerPixelSpacing;
    int hasPixelAspectRatio;
    // Owned; null after the monochrome image has used it (and in copies).
    DiStoredPixelBase* inputData;

private:
    DiImageBase(const DiImageBase&);
    DiImageBase& operator=(const DiImageBase&);

    void clear();
    void readDocument();
    void readFrames(Sint32& fileFrames);
    bool readPixelSize();
    void checkPixelSize(double& size, const char* which);
    void createInputRepresentation(DcmElement* pixelData, Sint32 fileFrames);
    // The array to ask for when the value is short of the frames the file
    // declares: whole frames, as many as the value reaches.
    Uint32 boundFramesByData(DcmElement* pixelData, Sint32 fileFrames);
};

#endif
