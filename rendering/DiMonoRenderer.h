#ifndef RENDERING_DIMONORENDERER_H
#define RENDERING_DIMONORENDERER_H

#include "imaging/DiRendererFactory.h"

class DiRenderBase;

// The output renderer of monochrome images: the DiMonoRenderTemplate
// instance for the request, constructed (which renders the frame), or null
// when it cannot be allocated.
//
// The instance: T1 the inter-representation's pixel type; T2 Sint32 for a
// signed T1 or a modality range whose absolute minimum lies below 0, else
// Uint32; T3 Uint8 for up to 8 bits, Uint16 for 9 to 16, Uint32 above.
// Three samples of 8 bits (pastel colour) give an object without output.
DiRenderBase* diCreateMonoRenderer(const DiRenderRequest& request);

// Makes diCreateMonoRenderer the image library's renderer.  The programs
// call it once at start-up, before the first image is rendered (a static
// initialiser would not do: the linker drops an object file of a static
// library that nothing references).
void registerMonoRenderer();

#endif
