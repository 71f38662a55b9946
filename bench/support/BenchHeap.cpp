/*
 * Replaces the global operator new and delete so that heap use can be measured. The throwing forms
 * go through allocateOrThrow, the nothrow forms through allocate and the delete forms through
 * release. These lead to noteAllocated and noteFreed, which change the shared totals only while a
 * BenchHeapScope has the counting flag set.
 */
#include "bench/support/BenchHeap.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<bool> counting(false);
std::atomic<std::int64_t> liveBytes(0);
std::atomic<std::int64_t> heapPeak(0);

// The usable size of the block is what the allocator really set aside, and
// it is the same figure at allocation and at release.
void noteAllocated(void* block)
{
    if (block == nullptr || !counting.load(std::memory_order_relaxed))
        return;
    const std::int64_t size = static_cast<std::int64_t>(malloc_usable_size(block));
    const std::int64_t now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = heapPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one at least as large.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void noteFreed(void* block)
{
    if (block == nullptr || !counting.load(std::memory_order_relaxed))
        return;
    // A block from before the scope is subtracted too, which is how the total can fall below zero.
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

void* allocate(std::size_t size)
{
    // malloc(0) may return null, which allocateOrThrow would take for exhausted memory.
    void* block = std::malloc(size == 0 ? 1 : size);
    noteAllocated(block);
    return block;
}

void* allocateOrThrow(std::size_t size)
{
    for (;;) {
        void* block = allocate(size);
        if (block != nullptr)
            return block;
        // The handler may release memory, so the request is tried again after each call until it
        // succeeds, no handler is left or the handler itself throws.
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void release(void* block)
{
    // The usable size can be read only while the block is still allocated, so counting comes
    // before free.
    noteFreed(block);
    std::free(block);
}

} // namespace

BenchHeapScope::BenchHeapScope()
{
    liveBytes.store(0, std::memory_order_relaxed);
    heapPeak.store(0, std::memory_order_relaxed);
    counting.store(true, std::memory_order_relaxed);
}

BenchHeapScope::~BenchHeapScope()
{
    // Only the flag is cleared; the totals stay until the next scope resets them.
    counting.store(false, std::memory_order_relaxed);
}

std::int64_t BenchHeapScope::peakBytes() const
{
    return heapPeak.load(std::memory_order_relaxed);
}

std::int64_t BenchHeapScope::currentBytes() const
{
    return liveBytes.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* block) noexcept
{
    release(block);
}

void operator delete[](void* block) noexcept
{
    release(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    release(block);
}
