#ifndef IMAGING_DIOVERLAYBITPLANE_H
#define IMAGING_DIOVERLAYBITPLANE_H

#include <cstdint>

#include "foundation/FndString.h"
#include "foundation/FndTypes.h"

class DiDocumentWrapper;

// How a plane's marked pixels change the rendered image; the renderer
// draws each mode, the plane only carries it.
enum DiOverlayMode : Sint32
{
    DiOverlayReplace = 1,
    DiOverlayThresholdReplace = 2,
    DiOverlayComplement = 3,
    DiOverlayRegionOfInterest = 4,
    DiOverlayConstantFill = 5
};

// One overlay plane (group 6000 + 2 n): a bitmap of one bit per pixel,
// either in the group's own OverlayData or in spare bits of the pixel data
// ("embedded").  The renderer reads the fields directly.
//
// A plane is valid only when its attributes are complete and every bit of
// every frame lies inside its data: bits allocated at least 1, a bit
// position below both bits allocated and 16, at least one row and column,
// and the last bit of the last frame below dataLength x 16.  Reading the
// bits of a valid plane within its frames, rows and columns therefore never
// leaves the data; the read cursor below checks dataLength all the same, so
// that a reader that strays gets 0 bits, never memory beyond the value.
class DiOverlayBitPlane
{
public:
    // Reads the plane of overlay group group; bitsAllocated is the image's
    // BitsAllocated, which an embedded plane takes as its own.
    DiOverlayBitPlane(const DiDocumentWrapper* document, Uint16 group, Uint16 bitsAllocated);
    // The copy of source in a packed overlay image: it keeps its attributes
    // and position, and reads bit `bit` of one word per pixel of sharedData
    // (sharedLength words, frames of newHeight x newWidth).  With a packing
    // buffer (bufferLength words, frames of setHeight x setWidth), source's
    // bits of each of its frames are first written there as bit `bit`, row
    // by row from the frame's top-left corner; a plane lying entirely left
    // of or above the image writes none.
    DiOverlayBitPlane(const DiOverlayBitPlane* source, Uint16 bit, const Uint16* sharedData, Uint32 sharedLength,
                      Uint16* buffer, std::uint64_t bufferLength, Uint16 setWidth, Uint16 setHeight,
                      Uint16 newWidth, Uint16 newHeight);
    ~DiOverlayBitPlane();

    bool isValid() const { return valid != 0; }
    bool isVisible() const { return visible != 0; }
    bool isEmbedded() const { return embedded != 0; }
    void show() { visible = 1; }

    // top + rows - offset when that is positive, else 0.
    Uint16 bottomEdge(Sint32 offset) const;
    // left + columns - offset when that is positive, else 0.
    Uint16 rightEdge(Sint32 offset) const;

    // The position of a copied plane after its packed image was scaled by
    // x and y (position, size and offsets in the packed frame multiplied,
    // truncated).
    void scale(double x, double y);
    // ... flipped in an image of columns x rows (the set's offsets added).
    void flip(int horizontal, int vertical, Sint32 columns, Sint32 rows);
    // ... turned by degrees; setLeft and setTop are the source set's
    // offsets, columns and rows the turned image's.
    void rotate(int degrees, Sint32 setLeft, Sint32 setTop, Sint32 columns, Sint32 rows);

    // The bit index of the first pixel of image frame frame (bit position
    // included); meaningful for a frame the plane covers.
    std::uint64_t frameStartBit(Uint32 frame) const;
    // Whether the plane is valid, has data and covers image frame frame.
    bool coversFrame(Uint32 frame) const;
    // Places the read cursor at the first pixel of image frame frame: start
    // and current bit, start and current word.  False (cursor untouched)
    // when the plane does not cover the frame.
    bool reset(Uint32 frame);
    // Moves the current bit (and word) to the pixel at row and column of
    // the plane's area in the frame reset last.
    void setStart(Uint32 row, Uint32 column);
    // The bit at the cursor, which then moves on by bits allocated; 0 for a
    // cursor beyond the data.
    bool getNextBit()
    {
        bool bit = false;
        if (currentBit < dataBits())
            bit = ((data[currentBit >> 4] >> (currentBit & 15)) & 1) != 0;
        currentBit += bitsAllocated;
        return bit;
    }
    // The number of bits the data hold.
    std::uint64_t dataBits() const { return static_cast<std::uint64_t>(dataLength) * 16; }

    // Frames of the plane, at least 1.
    Uint32 frames;
    // The 0-based image frame that the plane's frame 0 belongs to.
    Uint16 firstFrame;
    // Position of the plane's first row and column in the image, 0-based;
    // may be negative.
    Sint16 top;
    Sint16 left;
    // Rows and columns of the plane as placed on the image.
    Uint16 rows;
    Uint16 columns;
    // Size of one frame of the bitmap in the data.
    Uint16 storedRows;
    Uint16 storedColumns;
    // Distance in bits between two neighbouring pixels in the data.
    Uint16 bitsAllocated;
    // The bit of a pixel's data unit that holds the plane's bit.
    Uint16 bitPosition;
    // Densities of the replace and threshold modes, 1.0 by default.
    double foregroundDensity;
    double thresholdDensity;
    // Level of DiOverlayConstantFill, 0 by default.
    Uint16 fillValue;
    DiOverlayMode mode;
    DiOverlayMode defaultMode;
    FndString label;
    FndString description;
    // The overlay group, 0x6000 + 2 n.
    Uint16 group;
    // The attributes are complete and every bit lies inside the data.
    int valid;
    int visible;

    // Read cursor, scratch state of whoever reads the bits.  Bit indices
    // are 64-bit: frames x rows x columns x bits allocated can pass 2^32.
    std::uint64_t startBit;
    std::uint64_t currentBit;
    // Where the plane's area begins inside a stored frame.
    Uint16 rowOffset;
    Uint16 columnOffset;
    // The data are the pixel data.
    int embedded;
    // The words holding the start and the current bit; null when beyond the
    // data.
    const Uint16* currentWord;
    const Uint16* startWord;

    // The plane's 16-bit data words, not owned: the OverlayData or PixelData
    // value, or the shared buffer of a copied plane table.
    const Uint16* data;
    // How many words data holds.
    Uint32 dataLength;

    // Whether pixels pixels of bitsAllocated bits starting at bit position
    // fit into dataWords words (64-bit, without overflow).
    static bool bitsFitInto(std::uint64_t pixels, Uint16 bitsAllocated, Uint16 bitPosition, Uint32 dataWords);

private:
    DiOverlayBitPlane(const DiOverlayBitPlane&);
    DiOverlayBitPlane& operator=(const DiOverlayBitPlane&);

    void readAttributes(const DiDocumentWrapper* document);
    void readData(const DiDocumentWrapper* document, Uint16 imageBitsAllocated);
    // Clears valid unless every bit of every frame lies inside the data.
    void checkExtent();
    const Uint16* wordAt(std::uint64_t bit) const;
};

#endif
