/*
 * Returns the result of getpid as a long.
 */
#include "platform/PlatformProcess.h"

#include <unistd.h>

long platformProcessId()
{
    return static_cast<long>(getpid());
}
