#ifndef IMAGING_DIIMAGEHANDLE_H
#define IMAGING_DIIMAGEHANDLE_H

#include "foundation/FndTypes.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiImageStatus.h"

class DiImageBase;
class DiMonochromeImage;

// The photometric interpretations the image handle tells apart.
enum DiPhotometricCode : int
{
    DiPhotoUnknown = 0,
    DiPhotoMonochrome1 = 1,
    DiPhotoMonochrome2 = 2,
    DiPhotoPaletteColor = 3,
    DiPhotoRgb = 4,
    DiPhotoHsv = 5,
    DiPhotoArgb = 6,
    DiPhotoCmyk = 7,
    DiPhotoYbrFull = 8,
    DiPhotoYbrFull422 = 9,
    DiPhotoYbrPartial422 = 10
};

// The entry point of the image library: opens a DICOM image file by name,
// chooses the image class from the SOP class and the photometric
// interpretation, and gives the status, the size, the monochrome image and
// rendered frames.  It owns its document and image.
//
// Status table (each refusal writes at most one error, under DiMsgErrors):
//   DiStatusOk               usable
//   DiStatusNoDictionary     no data dictionary loaded: the file is not opened
//   DiStatusBadDocument      the file cannot be opened or read
//   DiStatusMissingAttribute no PhotometricInterpretation (without
//                            DiFlagAssumeMonochrome2), or the image pixel
//                            module is incomplete
//   DiStatusBadValue         an unknown PhotometricInterpretation, bad sizes
//                            or bit layout, pixel data short of the frames
//   DiStatusUnsupported      colour images, compressed pixel data, PixelData
//                            of another VR, more than 32 bits stored
//   DiStatusNoMemory         an allocation failed
//   DiStatusNoPixelData      the pixel values could not be had
class DiImageHandle
{
public:
    // firstFrame is 0-based; frameCount 0 asks for all frames.  The pixel
    // data are always released from the data set once the modality values
    // exist (unless overlay planes read bits from them).
    DiImageHandle(const char* fileName, DiDocumentFlags flags = DiFlagNone, Uint32 firstFrame = 0,
                  Uint32 frameCount = 0);
    // Deletes the image, then lets go of the document.
    virtual ~DiImageHandle();

    // The image's status when there is an image (it may change when a
    // rendering cannot be allocated), else the handle's own.
    DiImageStatus status() const;
    // The image's Columns and Rows, 0 without an image.
    Uint16 columns() const;
    Uint16 rows() const;
    // The image as a monochrome image, or null.
    DiMonochromeImage* monochromeImage() const;
    // Renders frame at bits (normalised by the image: 1..32, -1 for three
    // samples of 8 bits, else the image's default); the frame data, valid
    // until the next rendering or the handle's end, or null.
    const void* renderFrame(Uint32 frame, int bits, int planar = 0);
    // The same rendering into the caller's buffer of size bytes, which
    // the image's output then refers to (until the next rendering); false
    // when the frame does not fit or cannot be rendered.
    bool renderFrameInto(void* buffer, Uint32 size, Uint32 frame, int bits, int planar = 0);

    DiPhotometricCode photometricCode() const { return photometric; }
    DiImageBase* getImage() const { return image; }
    DiDocumentWrapper* getDocument() const { return document; }

    // The code of a PhotometricInterpretation text: letters (upper-cased)
    // and digits are kept, every other character dropped, then the table is
    // searched; DiPhotoUnknown when it holds no such term.
    static DiPhotometricCode photometricCodeOf(const char* text);

private:
    DiImageHandle(const DiImageHandle&);
    DiImageHandle& operator=(const DiImageHandle&);

    // Chooses and builds the image class for the open document.
    void createImage();

    DiImageStatus handleStatus;
    DiPhotometricCode photometric;
    // Holds the only reference.
    DiDocumentWrapper* document;
    DiImageBase* image;
};

#endif
