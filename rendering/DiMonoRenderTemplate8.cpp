#include "rendering/DiMonoRenderTemplate.h"

// The instances for 8-bit input values: the unsigned type with both
// calculation types, the signed one with Sint32, each with the three output
// types.  (One file per input width keeps the compilation of the 27
// instances parallel.)
#define DI_RENDER_OUTPUTS(T1, T2)                                                                                  \
    template class DiMonoRenderTemplate<T1, T2, Uint8>;                                                            \
    template class DiMonoRenderTemplate<T1, T2, Uint16>;                                                           \
    template class DiMonoRenderTemplate<T1, T2, Uint32>;

DI_RENDER_OUTPUTS(Uint8, Sint32)
DI_RENDER_OUTPUTS(Uint8, Uint32)
DI_RENDER_OUTPUTS(Sint8, Sint32)
