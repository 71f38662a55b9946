#ifndef IMAGING_DIRENDERERFACTORY_H
#define IMAGING_DIRENDERERFACTORY_H

#include "foundation/FndTypes.h"
#include "imaging/DiRepresentation.h"

class DiDicomLut;
class DiDisplayFunctionBase;
class DiOverlaySet;
class DiPixelBase;
class DiRenderBase;

// What the monochrome image hands the output renderer for one frame.  The
// renderer sits in a library above the image library, so the image reaches
// it through a factory that the renderer registers at start-up.
struct DiRenderRequest
{
    // The caller's array for the output values, or null (the renderer then
    // allocates and owns one).
    void* buffer = nullptr;
    // The inter-representation (a DiMonoPixelTemplate of the type named by
    // inputRepresentation), or null.
    const DiPixelBase* pixels = nullptr;
    DiRepresentation inputRepresentation = DiRepUint8;
    // The address of the image's array of two overlay sets (either may be
    // null), or null.
    DiOverlaySet* const* overlaySets = nullptr;
    const DiDicomLut* voiLut = nullptr;
    const DiDicomLut* presentationLut = nullptr;
    // Passed on only when it fits the requested depth; may be null.
    DiDisplayFunctionBase* displayFunction = nullptr;
    double windowCenter = 0.0;
    // -1.0 when the image has no valid window.
    double windowWidth = -1.0;
    // Output values of the smallest and the largest modality value (low >
    // high for inverted output).
    Uint32 low = 0;
    Uint32 high = 0;
    Uint16 columns = 0;
    Uint16 rows = 0;
    Uint32 frame = 0;
    // 1 to 32.
    int bits = 8;
    // 1, or 3 for three samples per pixel.
    int samples = 1;
};

// Builds the output-representation of request.frame (rendering it on the
// way), or gives null when it cannot be allocated.
using DiRendererFactory = DiRenderBase* (*)(const DiRenderRequest& request);

// Registers the renderer; null unregisters it.  Without one, every
// rendering fails as if the output-representation could not be allocated.
void diSetRendererFactory(DiRendererFactory factory);
DiRendererFactory diGetRendererFactory();

#endif
