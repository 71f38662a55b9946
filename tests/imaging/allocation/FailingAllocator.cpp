/*
 * Replaces the program's global operator new and delete so that allocations can be logged or one
 * of them made to fail. The forms of new go through allocate(), which first counts down to the
 * failure and otherwise takes memory from malloc and may note it. Recording and FailingAt hold no
 * data of their own: they set and clear the variables at the top, which allocate() reads, so at
 * most one of each should live at a time.
 */
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

// Plain storage: the allocation functions must not allocate themselves.
const std::size_t MaxNoted = 1 << 16;
failingalloc::Allocation noted[MaxNoted];
std::size_t notedCount = 0;
bool recording = false;

// With 3, two allocations succeed, the third brings it to 0 and fails, and later ones succeed
// again; 0 from the start fails none.
std::size_t failCountdown = 0;
bool failedOnce = false;
std::size_t sizeFailed = 0;

// Null when the allocation is to fail.
void* allocate(std::size_t size)
{
    if (failCountdown > 0 && --failCountdown == 0) {
        failedOnce = true;
        sizeFailed = size;
        return nullptr;
    }
    // malloc(0) may return null, which would pass for a failed allocation.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (recording && p != nullptr && notedCount < MaxNoted)
        noted[notedCount++] = failingalloc::Allocation{size, p};
    return p;
}

void* allocateOrThrow(std::size_t size)
{
    void* p = allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace failingalloc {

Recording::Recording()
{
    notedCount = 0;
    recording = true;
}

Recording::~Recording()
{
    recording = false;
}

std::vector<Allocation> Recording::allocations() const
{
    // Copied with the recording paused: the copy allocates.
    const bool was = recording;
    const std::size_t count = notedCount;
    recording = false;
    std::vector<Allocation> out(noted, noted + count);
    recording = was;
    return out;
}

FailingAt::FailingAt(std::size_t n)
{
    failedOnce = false;
    sizeFailed = 0;
    failCountdown = n;
}

FailingAt::~FailingAt()
{
    failCountdown = 0;
}

bool FailingAt::failed() const
{
    return failedOnce;
}

std::size_t FailingAt::failedSize() const
{
    return sizeFailed;
}

std::size_t numberOf(const std::vector<Allocation>& allocations, const void* pointer)
{
    // Searched from the end: malloc can hand out a freed address again, so one pointer may be in
    // the log twice.
    for (std::size_t i = allocations.size(); i > 0; --i)
        if (allocations[i - 1].pointer == pointer)
            return i;
    return 0;
}

} // namespace failingalloc
