#ifndef IMAGING_DIOVERLAYSET_H
#define IMAGING_DIOVERLAYSET_H

#include <cstdint>

#include "foundation/FndTypes.h"
#include "imaging/DiRefCounted.h"

class DiDocumentWrapper;
class DiOverlayPlaneTable;

// How a copy of an overlay set follows its image: scaled (and clipped), the
// clipping area starting at left and top of the image and each size
// multiplied by its factor.
struct DiOverlayScaling
{
    Sint32 left;
    Sint32 top;
    double xFactor;
    double yFactor;
};

// Flipped horizontally and/or vertically in an image of columns x rows.
struct DiOverlayFlipping
{
    int horizontal;
    int vertical;
    Uint16 columns;
    Uint16 rows;
};

// The frames of an image from offset on (a frame-range copy of it).
struct DiOverlayFrameRange
{
    Uint32 offset;
};

// Turned clockwise by degrees (90, 180 or 270; other angles leave the
// planes where they are); columns and rows are the turned image's.
struct DiOverlayRotation
{
    int degrees;
    Uint16 columns;
    Uint16 rows;
};

// The overlay planes of one image, held in a plane table.  A set read from
// a data set points into the data set's values: its OverlayData and, for a
// plane embedded in the pixel data, the PixelData value, which must then
// stay (see hasEmbeddedPlane).  The renderer reads leftOffset, topOffset,
// frameOffset and planeTable directly.
//
// Nothing is thrown: every allocation is the non-throwing one, and a set
// that could not get the memory for its table, a plane or a packed image
// says so in noMemory (the image that made it is then unusable).
class DiOverlaySet : public DiRefCounted
{
public:
    // Reads the valid planes of the groups 6000, 6002 .. 601E in this order
    // into slots 0, 1, ...; bitsAllocated is the image's BitsAllocated.
    // Without a document the set is empty and detached.
    DiOverlaySet(const DiDocumentWrapper* document, Uint16 bitsAllocated);
    // Copies of source for a scaled, flipped or rotated image.  Every plane
    // becomes one bit (bit n for slot n) of a 16-bit word per pixel of one
    // packed image of the set's width x height per frame; that image is
    // transformed, and each copied plane reads its bit from the result (the
    // copy owns it and no longer depends on the data set or on source).
    // Without planes the copy holds an empty table.  A scaled copy whose
    // width or height would be 0 or above 65535 is refused that way too.
    // When the packed image (or a plane) cannot be allocated, noMemory is
    // set.
    DiOverlaySet(const DiOverlaySet* source, const DiOverlayScaling& scaling);
    DiOverlaySet(const DiOverlaySet* source, const DiOverlayFlipping& flipping);
    DiOverlaySet(const DiOverlaySet* source, const DiOverlayRotation& rotation);
    // The planes of source for a frame-range copy of its image that starts
    // at frame offset: the plane table is shared (by reference count), and
    // frame k of the copy shows the planes of source's frame offset + k.
    DiOverlaySet(const DiOverlaySet* source, const DiOverlayFrameRange& range);
    // Lets go of the plane table.
    ~DiOverlaySet() override;

    // Accepts the plane in slot when there is one and it is valid: width
    // and height (and with takeFrames the frames) grow to the largest seen.
    bool addPlane(Uint32 slot, bool takeFrames);
    // Sets every plane visible; 2 when the set holds no plane, else 1.
    int showAllPlanes();
    // Whether a plane's data are the pixel data.
    bool hasEmbeddedPlane() const;
    // Planes held (0 without a table).
    Uint32 getCount() const;

    // Shift of all planes relative to the image: the column and row, in the
    // planes' own (for a scaled copy: scaled) coordinates, that the first
    // output column and row show (0 for a set read from a data set).
    Sint32 leftOffset;
    Sint32 topOffset;
    // The largest width and height of its planes.
    Uint16 width;
    Uint16 height;
    // The largest frame count of its planes.
    Uint32 frames;
    // Created without a document (copies inherit it).
    int detached;
    // The planes, owned through the table's reference count.
    DiOverlayPlaneTable* planeTable;
    // The frame of the planes that frame 0 of the image shows: the renderer
    // draws frame f with the planes of frame f + frameOffset (0 but for the
    // sets of frame-range copies and the copies made of those).
    Uint32 frameOffset;
    // Set when an allocation failed: the set lacks a table, a plane or the
    // packed image its planes read from.
    int noMemory;

    // The largest packed image a copy makes, in words: one 32-bit pixel
    // array.
    static const std::uint64_t MaxPackedWords = 0xFFFFFFFFull;

private:
    DiOverlaySet(const DiOverlaySet&);
    DiOverlaySet& operator=(const DiOverlaySet&);

    // The part every copy shares: the new table, its shared data and the
    // plane copies.  The transform input (the packing buffer, or source's
    // shared data) goes to input (null when nothing is to be transformed);
    // ownedInput is set when it is a packing buffer the caller frees.
    void copyPlanes(const DiOverlaySet* source, const Uint16*& input, Uint16*& ownedInput);
    // copyPlanes, then adjust(plane) for each copied plane and transform(src,
    // dest) from the transform input into the new shared data (false when
    // the transform could not get its own buffers).
    template <typename Adjust, typename Transform>
    void copyTransformed(const DiOverlaySet* source, Adjust adjust, Transform transform);
};

#endif
