/*
 * Drops one reference and deletes the object when the count was 1.
 */
#include "imaging/DiRefCounted.h"

void DiRefCounted::removeReference()
{
    if (referenceCount-- == 1)
        delete this;
}
