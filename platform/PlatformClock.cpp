/*
 * Reads the monotonic clock in milliseconds and sleeps for a given time.
 */
#include "platform/PlatformClock.h"

#include <cerrno>
#include <ctime>

std::int64_t platformMonotonicMilliseconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // One added so that the origin itself is never reported as 0.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + 1;
}

void platformSleepMilliseconds(std::int64_t milliseconds)
{
    if (milliseconds <= 0)
        return;
    struct timespec rest;
    rest.tv_sec = static_cast<time_t>(milliseconds / 1000);
    // The remainder in nanoseconds: 1500 ms gives 1 s and 500000000 ns.
    rest.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
    // An interrupted nanosleep stores the unslept time in rest, so the next round waits only for
    // that.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}
