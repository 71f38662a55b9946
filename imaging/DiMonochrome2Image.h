#ifndef IMAGING_DIMONOCHROME2IMAGE_H
#define IMAGING_DIMONOCHROME2IMAGE_H

#include "imaging/DiMonochromeImageKind.h"

// A MONOCHROME2 image: the smallest value is black.  Also the class of
// images opened with only their pixel module, and the base of the
// overlay-only image; its copies are MONOCHROME2 images.
class DiMonochrome2Image : public DiMonochromeImageKind<DiMonochrome2Image, 0>
{
public:
    using DiMonochromeImageKind::DiMonochromeImageKind;
};

#endif
