#ifndef PLATFORM_PLATFORMMEMORY_H
#define PLATFORM_PLATFORMMEMORY_H

#include <cstddef>

// Asks the C library's allocator to keep freed memory for reuse: blocks up
// to largestBlock bytes (as far as the library allows) come from its heap
// instead of mappings of their own, and up to twice that much freed memory
// stays with the process instead of going back to the system at once.  For
// a program that frees and allocates the same large arrays over and over,
// each of which the system would otherwise hand out anew, page by page.
// False where the library has no such setting (then nothing changes).
bool platformRetainFreedMemory(std::size_t largestBlock);

#endif
