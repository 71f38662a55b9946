#ifndef BENCH_SUPPORT_BENCHHEAP_H
#define BENCH_SUPPORT_BENCHHEAP_H

#include <cstdint>

// Counts the heap that the code under test holds.  Every benchmark program
// replaces the global operator new and delete with versions that, while a
// BenchHeapScope lives, add up the bytes of the blocks allocated and freed.
// Outside a scope they cost one flag test, so timed loops stay undisturbed:
// measure in a separate, untimed pass.
//
// One scope at a time, on one thread.
class BenchHeapScope
{
public:
    BenchHeapScope();
    ~BenchHeapScope();

    // The largest growth of the heap since the scope began, in bytes.
    std::int64_t peakBytes() const;
    // The growth now (negative when more was freed than allocated).
    std::int64_t currentBytes() const;

private:
    BenchHeapScope(const BenchHeapScope&);
    BenchHeapScope& operator=(const BenchHeapScope&);
};

#endif
