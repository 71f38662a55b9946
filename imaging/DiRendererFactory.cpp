/*
 * Keeps one process-wide renderer factory pointer, null at first; each registration replaces the
 * previous one.
 */
#include "imaging/DiRendererFactory.h"

namespace {
DiRendererFactory registeredFactory = nullptr;
}

void diSetRendererFactory(DiRendererFactory factory)
{
    registeredFactory = factory;
}

DiRendererFactory diGetRendererFactory()
{
    return registeredFactory;
}
