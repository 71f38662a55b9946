#include "platform/PlatformMemory.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool platformRetainFreedMemory(std::size_t largestBlock)
{
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // The library refuses a mapping threshold above its own maximum (32 MiB
    // on 64-bit systems); it is lowered until one is taken.
    std::size_t block = largestBlock < INT_MAX / 2 ? largestBlock : INT_MAX / 2;
    while (block >= 4096 && mallopt(M_MMAP_THRESHOLD, static_cast<int>(block)) == 0)
        block /= 2;
    if (block < 4096)
        return false;
    return mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * block)) != 0;
#else
    (void)largestBlock;
    return false;
#endif
}
