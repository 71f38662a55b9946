#ifndef PLATFORM_PLATFORMCLOCK_H
#define PLATFORM_PLATFORMCLOCK_H

#include <cstdint>

// Time for time-outs: a clock that the wall-clock setting cannot move, so a
// time-out neither fires early nor waits for ever when the system time jumps.
// The value is counted from an arbitrary origin and is never 0, so that 0 can
// stand for "no timer running".
std::int64_t platformMonotonicMilliseconds();

// Sleeps at least the given time; a signal does not cut it short.
void platformSleepMilliseconds(std::int64_t milliseconds);

#endif
