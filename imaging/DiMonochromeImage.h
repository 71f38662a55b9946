#ifndef IMAGING_DIMONOCHROMEIMAGE_H
#define IMAGING_DIMONOCHROMEIMAGE_H

#include <cstddef>
#include <cstdio>
#include <iosfwd>

#include "foundation/FndString.h"
#include "foundation/FndTypes.h"
#include "imaging/DiImageBase.h"

class DcmElement;
class DiDicomLut;
class DiDisplayFunctionBase;
class DiModalityTransformation;
class DiMonoPixelBase;
class DiOverlaySet;
class DiRenderBase;

// How the presentation maps the rendered range when no presentation LUT is
// set: as it is, or reversed.
enum DiPresentationShape : int
{
    DiShapeIdentity = 0,
    DiShapeInverse = 1
};

// Select the geometry copy constructors of the monochrome image.
struct DiScaledCopy
{
};
struct DiFlippedCopy
{
};
struct DiRotatedCopy
{
};

// The grayscale image: the modality transformation turns the
// input-representation into the inter-representation; the image keeps the
// overlay planes, the VOI settings, the presentation LUT or shape and the
// display function, and renders one frame at a time into the
// output-representation of a requested depth through the output renderer
// (reached through the factory of DiRendererFactory.h).  The concrete
// classes are DiMonochrome2Image, DiMonochrome1Image and DiOverlayOnlyImage.
//
// The renderer and the print library read the public fields directly.
class DiMonochromeImage : public DiImageBase
{
public:
    // Reads the document (DiImageBase) and applies the modality
    // transformation to build the inter-representation.
    DiMonochromeImage(DiDocumentWrapper* document, DiImageStatus status);
    // The empty image base and empty monochrome fields (the overlay-only
    // image).
    DiMonochromeImage(DiDocumentWrapper* document, DiImageStatus status, DiNoPixelSetUp);
    // Frames frameOffset .. frameOffset + count - 1 of source, showing the
    // overlay planes of those frames (sharing source's sets for an offset
    // of 0, their plane tables otherwise); the range is cut to the frames
    // source holds.
    DiMonochromeImage(const DiMonochromeImage* source, Uint32 frameOffset, Uint32 count);
    // source scaled or clipped: the clipping area of sourceColumns x
    // sourceRows at left, top (may lie partly or fully outside the image;
    // what lies outside is fillValue on a 16-bit scale) becomes columns x
    // rows; interpolate 0 none, 1 smooth, 2 expand or reduce; with
    // keepAspect the pixels become square.  The overlay sets follow.
    DiMonochromeImage(const DiMonochromeImage* source, DiScaledCopy, Sint32 left, Sint32 top, Uint16 sourceColumns,
                      Uint16 sourceRows, Uint16 columns, Uint16 rows, int interpolate, int keepAspect,
                      Uint16 fillValue);
    // source mirrored horizontally and/or vertically, its overlays with it.
    DiMonochromeImage(const DiMonochromeImage* source, DiFlippedCopy, int horizontal, int vertical);
    // source turned clockwise by degrees (90, 180, 270; another angle gives
    // a plain copy), its overlays with it.
    DiMonochromeImage(const DiMonochromeImage* source, DiRotatedCopy, int degrees);
    // Deletes the inter- and output-representation, lets go of the LUTs and
    // the overlay sets.
    ~DiMonochromeImage() override;

    // 1: 1..32 and -1 (three samples of 8 bits) are kept, any other value
    // gives the default bits.
    int normaliseBits(int bits) const override;
    // 4: the output data of the output-representation, or null.
    const void* currentOutput() const override;
    // 5: deletes the output-representation.
    void discardOutput() override;
    // 6: overlay set 0 (the data set's planes) or 1 (additional planes,
    // none in this system); null for a larger index.
    DiOverlaySet* overlaySet(unsigned int index) const override;
    // 7: the image itself.
    DiMonochromeImage* asMonochrome() override;
    // 10: mirrors the pixels and replaces the overlay sets by flipped
    // copies; 1.
    int flipInPlace(int horizontal, int vertical) override;
    // 12: exchanges the sizes for 90 and 270 (DiImageBase), turns the
    // pixels and replaces the overlay sets by turned copies; 1.
    int rotateInPlace(int degrees) override;

    // 15: Rows rows of 3 x Columns bytes (v, v, v for each 8-bit value v of
    // the frame, from the top row) each followed by Columns mod 4 zero
    // bytes; Rows x (Columns + Columns mod 4) x 3 bytes in all, the unused
    // end zero.  The caller frees it with delete[] as Uint8*.  Null when the
    // frame cannot be rendered or the array not allocated.
    void* makeDib24(Uint32 frame) override;
    // 16: bits 8: Rows x Columns bytes; bits 32: Rows x Columns values v x
    // 0x01010100 (Uint32).  The caller frees it with delete[] as Uint8* or
    // Uint32*.  Null for other bits or when nothing was rendered.
    void* makePackedBitmap(Uint32 frame, int bits) override;
    // 17, 18: portable graymap ("P2", 1..16 bits) or pixmap ("P3", bits
    // -1) text; 1 written, 0 nothing (also for more than 16 bits, which a
    // graymap cannot hold).
    int writePnmFile(std::FILE* stream, Uint32 frame, int bits) override;
    int writePnmStream(std::ostream& stream, Uint32 frame, int bits) override;
    // 19: binary graymap ("P5"; 9..16 bits as two bytes, most significant
    // first) or pixmap ("P6"); 1 written, 0 nothing.
    int writeRawPnmFile(std::FILE* stream, Uint32 frame, int bits) override;

    // Drops the presentation LUT; 2 when the shape was already set, else
    // stores it and gives 1.
    int setPresentationShape(DiPresentationShape shape);
    // Drops the presentation LUT and builds a new one from the three
    // elements (first input value forced to 0), kept even when invalid; its
    // valid flag (0 when it could not be allocated).  The table may point
    // into data's value: the caller keeps that element while the image
    // renders with it.
    int setPresentationLut(DcmElement* data, DcmElement* descriptor, DcmElement* explanation);

    // Renders frame (0-based) with bits 1..32, or -1 for three samples of 8
    // bits, into buffer (size bytes, Rows x Columns values of 1, 2 or 4
    // bytes each) or, without one, into an array the output-representation
    // owns.  inversion 1 reverses the output range under the identity
    // shape (MONOCHROME1).  planar has no effect for monochrome images.
    // The frame's data, or null.
    const void* renderFrameData(void* buffer, std::size_t size, Uint32 frame, int bits, int planar,
                                int inversion);

    // Hands one frame to the registered output renderer and stores what it
    // gives as the output-representation (null without a renderer or when
    // it cannot be allocated).  One instance per inter-representation type:
    // Uint8, Sint8, Uint16, Sint16, Uint32, Sint32.  The caller has deleted
    // the previous output-representation.
    template <typename T1>
    void createRenderer(void* buffer, DiDisplayFunctionBase* function, int samples, Uint32 frame, int bits,
                        Uint32 low, Uint32 high);

    // The VOI window; a width below 1.0 means none (the renderer uses the
    // window only from 1.0 on).
    double windowCenter;
    double windowWidth;
    // VOI windows the data set offers, and items of its VOI LUT sequence.
    Uint32 windowCount;
    Uint32 voiLutCount;
    int validWindow;
    FndString voiExplanation;
    DiPresentationShape presentationShape;
    // Set 0 holds the data set's planes, set 1 additional ones (null here);
    // each shared by reference count.  The renderer gets the array's
    // address.
    DiOverlaySet* overlays[2];
    // Shared by reference count, or null.
    DiDicomLut* voiLut;
    DiDicomLut* presentationLut;
    // Owned: the modality values of every frame.
    DiMonoPixelBase* interData;
    // Not owned (the print library owns its display functions), or null.
    DiDisplayFunctionBase* displayFunction;
    // Owned: the last rendered frame, or null.
    DiRenderBase* outputRepresentation;

protected:
    // The output range of depth bits: 2^bits - 1, all 32 bits for 32.
    static Uint32 maxOutputValue(int bits);
    // Bytes of one output value of depth bits (1..32): the output value
    // type's size, not the bits rounded up to bytes (17 to 24 bits are held
    // in 32-bit values).
    static int outputItemSize(int bits);
    // Whether a rendered frame of Rows x Columns values of bits (samples
    // each) fits into size bytes.
    bool bufferFits(std::size_t size, int bits, int samples) const;
    // Checks the inter-representation: missing gives DiStatusNoMemory (or
    // DiStatusNoPixelData when the status was set before), a missing array
    // DiStatusNoPixelData, and with compareCount a pixel count short of
    // Columns x Rows x frames DiStatusBadValue (every later copy, flip or
    // rendering would read past its end); a count above that is warned
    // about.  True when the image is usable.
    bool checkInterData(bool compareCount);

    // Takes set, made for this image, as its overlay set index when the set
    // got all its memory.  Otherwise lets go of it (the set stays null) and
    // the image gets DiStatusNoMemory with "ERROR: can't allocate memory
    // for overlay planes !" (when it was usable); false then.
    bool takeOverlaySet(int index, DiOverlaySet* set);

    // The sizes a scaled copy can have: 1 to 65535 each, left and top
    // within 32 bits; writes the error when not.
    static bool scalingFits(signed long left, signed long top, Uint32 sourceColumns, Uint32 sourceRows,
                            Uint32 columns, Uint32 rows);

private:
    void clearMonochrome();
    void setUp(DiModalityTransformation* modality);
    // Takes the VOI settings (not the overlays or the pixels) of source.
    void copyMonochrome(const DiMonochromeImage* source);
    // The rest of a geometry copy of a usable source: the VOI settings, the
    // inter-representation makePixels(source's) and, when that is usable,
    // makeSet(set) for each overlay set of source that holds planes.
    template <typename MakePixels, typename MakeSet>
    void buildGeometryCopy(const DiMonochromeImage* source, MakePixels makePixels, MakeSet makeSet);
    // For each set of from that holds planes, makeSet(set) becomes this
    // image's set of that index (from may be the image's own sets, which
    // are let go of as they are replaced); stops at the first that cannot
    // be made whole (takeOverlaySet).
    template <typename MakeSet>
    void transformOverlays(DiOverlaySet* const from[2], MakeSet makeSet);
    // Renders frame at 8 bits through the class's own renderFrame for the
    // writers; the output data or null.
    const Uint8* renderBytes(Uint32 frame);
    // What the PNM writers accept: 1..16 bits and -1.
    static bool graymapDepth(int bits);
    // The text graymap or pixmap of the frame through writer (the file and
    // the stream form differ only in how they write); 1 written, 0 nothing.
    template <typename Writer>
    int writeTextPnm(Writer writer, Uint32 frame, int bits);
};

#endif
