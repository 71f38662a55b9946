#include "rendering/DiMonoRenderTemplate.h"

// The instances for 32-bit input values.
DI_RENDER_INSTANCES(, Uint32, Sint32)
