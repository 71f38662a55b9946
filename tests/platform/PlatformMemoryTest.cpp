#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "platform/PlatformMemory.h"

namespace {

long minorFaults()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace

TEST(PlatformMemory, AnArrayFreedAndAllocatedAgainReusesItsPages)
{
    const std::size_t size = 10u << 20;
    if (!platformRetainFreedMemory(32u << 20))
        GTEST_SKIP() << "the C library keeps no freed memory on request";
    // Once touched, freed and allocated again, the array's pages are the
    // process's already: touching them faults in (almost) none.
    long faults[3] = {0, 0, 0};
    for (long& f : faults) {
        const long before = minorFaults();
        char* block = static_cast<char*>(std::malloc(size));
        ASSERT_NE(nullptr, block);
        std::memset(block, 0x5A, size);
        // Read back, so the filling cannot be optimised away.
        EXPECT_EQ(0x5A, block[size / 2]);
        std::free(block);
        f = minorFaults() - before;
    }
    const long pages = static_cast<long>(size / 4096);
    EXPECT_LT(faults[1], pages / 10);
    EXPECT_LT(faults[2], pages / 10);
}
