/*
 * Checks that a clock reading is not zero, advances by at least a 30 ms sleep and does not fall
 * back across a negative one.
 */
#include <gtest/gtest.h>

#include "platform/PlatformClock.h"

namespace {

TEST(MonotonicClockTest, NeverZeroAndNeverBackwards)
{
    const std::int64_t first = platformMonotonicMilliseconds();
    EXPECT_NE(first, 0);
    platformSleepMilliseconds(30);
    const std::int64_t second = platformMonotonicMilliseconds();
    EXPECT_GE(second - first, 30);
    platformSleepMilliseconds(-10);
    EXPECT_GE(platformMonotonicMilliseconds(), second);
}

} // namespace
