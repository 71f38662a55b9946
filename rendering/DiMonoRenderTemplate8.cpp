#include "rendering/DiMonoRenderTemplate.h"

// The instances for 8-bit input values.
DI_RENDER_INSTANCES(, Uint8, Sint8)
