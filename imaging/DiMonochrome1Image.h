#ifndef IMAGING_DIMONOCHROME1IMAGE_H
#define IMAGING_DIMONOCHROME1IMAGE_H

#include "imaging/DiMonochromeImageKind.h"

// A MONOCHROME1 image: the smallest value is white, so it renders with the
// output range reversed unless the presentation says otherwise.
class DiMonochrome1Image : public DiMonochromeImageKind<DiMonochrome1Image, 1>
{
public:
    using DiMonochromeImageKind::DiMonochromeImageKind;
};

#endif
