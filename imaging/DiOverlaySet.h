#ifndef IMAGING_DIOVERLAYSET_H
#define IMAGING_DIOVERLAYSET_H

#include "foundation/FndTypes.h"
#include "imaging/DiRefCounted.h"

class DiDocumentWrapper;
class DiOverlayPlaneTable;

// The overlay planes of one image, held in a plane table.  A set read from
// a data set points into the data set's values: its OverlayData and, for a
// plane embedded in the pixel data, the PixelData value, which must then
// stay (see hasEmbeddedPlane).  The renderer reads leftOffset, topOffset and
// planeTable directly.
class DiOverlaySet : public DiRefCounted
{
public:
    // Reads the valid planes of the groups 6000, 6002 .. 601E in this order
    // into slots 0, 1, ...; bitsAllocated is the image's BitsAllocated.
    // Without a document the set is empty and detached.
    DiOverlaySet(const DiDocumentWrapper* document, Uint16 bitsAllocated);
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

    // Shift of all planes relative to the image: the image column and row
    // that the first output column and row show (0 for a set read from a
    // data set).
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

private:
    DiOverlaySet(const DiOverlaySet&);
    DiOverlaySet& operator=(const DiOverlaySet&);
};

#endif
