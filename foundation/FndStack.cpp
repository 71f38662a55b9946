/*
 * Defines the stack base's virtual destructor, which frees no links itself.
 */
#include "foundation/FndStack.h"

FndStackBase::~FndStackBase()
{
}
