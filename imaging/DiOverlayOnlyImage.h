#ifndef IMAGING_DIOVERLAYONLYIMAGE_H
#define IMAGING_DIOVERLAYONLYIMAGE_H

#include "imaging/DiMonochrome2Image.h"

// A standalone overlay object: no pixel data of its own, shown as a blank
// MONOCHROME2 image that carries its overlay planes, all visible.  The image
// is as large as the planes reach (right and bottom edge of the furthest
// plane) and has as many frames as the plane with the most.
class DiOverlayOnlyImage : public DiMonochrome2Image
{
public:
    DiOverlayOnlyImage(DiDocumentWrapper* document, DiImageStatus status);
};

#endif
