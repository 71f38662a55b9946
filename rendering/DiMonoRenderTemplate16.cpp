#include "rendering/DiMonoRenderTemplate.h"

// The instances for 16-bit input values.
DI_RENDER_INSTANCES(, Uint16, Sint16)
