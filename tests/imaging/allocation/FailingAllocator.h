#ifndef TESTS_IMAGING_ALLOCATION_FAILINGALLOCATOR_H
#define TESTS_IMAGING_ALLOCATION_FAILINGALLOCATOR_H

// The global operator new and delete of this test program, every form of
// them, over malloc and free: they can number the allocations of a stretch
// of code, note what each returned, and make one of them fail (the
// throwing forms then throw std::bad_alloc, the non-throwing ones give
// null), so that a test reaches every allocation failure a piece of code
// can meet.  The code under test runs the same way each time, so the n-th
// allocation of one run is the n-th of the next.

#include <cstddef>
#include <vector>

namespace failingalloc {

struct Allocation
{
    std::size_t size;
    const void* pointer;
};

// Numbers and notes every allocation while it lives.
class Recording
{
public:
    Recording();
    ~Recording();
    // The allocations made so far, in order (the first is number 1).
    std::vector<Allocation> allocations() const;
};

// Makes allocation number n (counted from 1 while it lives) fail.
class FailingAt
{
public:
    explicit FailingAt(std::size_t n);
    ~FailingAt();
    // Whether allocation n was reached, and the size it asked for.
    bool failed() const;
    std::size_t failedSize() const;
};

// The number of the allocation that returned pointer (the last one that
// did), or 0.
std::size_t numberOf(const std::vector<Allocation>& allocations, const void* pointer);

} // namespace failingalloc

#endif
