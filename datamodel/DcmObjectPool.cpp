#include "datamodel/DcmObjectPool.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define DCM_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DCM_POOL_DISABLED 1
#endif
#endif

namespace {

#if !defined(DCM_POOL_DISABLED)

// Blocks are kept in classes of the sizes the heap hands out anyway (24,
// 40, 56 ... bytes: 8 short of a multiple of 16), so that a block holds no
// more than the heap would have given for the size asked: the elements,
// items and sequences of a data set, and the arrays of short child lists.
const std::size_t ClassCount = 16;
const std::size_t SmallestBlock = 24;
const std::size_t ClassWidth = 16;
const std::size_t LargestKept = SmallestBlock + (ClassCount - 1) * ClassWidth;
// At most this many freed blocks of a class are kept: enough for the
// nodes of a worklist file, little beside a large data set.
const unsigned KeptPerClass = 64;

struct FreeBlock
{
    FreeBlock* next;
};

// Zero-initialised, so that a thread reaches its lists without a guard.
struct Lists
{
    FreeBlock* head[ClassCount];
    unsigned count[ClassCount];
    bool registered;
    bool closed;
};

thread_local Lists lists;

// Frees what the thread kept when it ends; blocks given back later (by
// objects destroyed after this) go straight to the heap.
struct Closer
{
    bool armed;

    ~Closer()
    {
        if (!armed)
            return;
        for (std::size_t c = 0; c < ClassCount; ++c) {
            while (lists.head[c] != nullptr) {
                FreeBlock* block = lists.head[c];
                lists.head[c] = block->next;
                ::operator delete(block);
            }
            lists.count[c] = 0;
        }
        lists.closed = true;
    }
};

thread_local Closer closer;

std::size_t classOf(std::size_t size)
{
    return size <= SmallestBlock ? 0 : (size - SmallestBlock + ClassWidth - 1) / ClassWidth;
}

std::size_t blockSize(std::size_t c)
{
    return SmallestBlock + c * ClassWidth;
}

#endif

} // namespace

void* dcmPoolAllocate(std::size_t size) noexcept
{
#if !defined(DCM_POOL_DISABLED)
    if (size != 0 && size <= LargestKept) {
        const std::size_t c = classOf(size);
        FreeBlock* block = lists.head[c];
        if (block != nullptr) {
            lists.head[c] = block->next;
            --lists.count[c];
            return block;
        }
        return ::operator new(blockSize(c), std::nothrow);
    }
#endif
    return ::operator new(size == 0 ? 1 : size, std::nothrow);
}

void dcmPoolRelease(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
#if !defined(DCM_POOL_DISABLED)
    if (size != 0 && size <= LargestKept && !lists.closed) {
        const std::size_t c = classOf(size);
        if (lists.count[c] < KeptPerClass) {
            if (!lists.registered) {
                // The first use of the closer makes the thread free the
                // blocks at its end.
                lists.registered = true;
                closer.armed = true;
            }
            FreeBlock* freed = static_cast<FreeBlock*>(block);
            freed->next = lists.head[c];
            lists.head[c] = freed;
            ++lists.count[c];
            return;
        }
    }
#else
    static_cast<void>(size);
#endif
    ::operator delete(block);
}
