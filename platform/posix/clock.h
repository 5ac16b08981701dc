// The real backend's timer and sleep, on the system's monotonic clock.
#pragma once

#include <cstdint>

namespace tovarin {

// Milliseconds of a monotonic clock reading, wrapped into 32 bits as
// timeGetTime counts them (4294967295 is followed by 0). Worked out in 64
// bits and then cut, so no reading overflows; a negative reading gives 0.
std::uint32_t WrappedMilliseconds(std::int64_t seconds, std::int64_t nanoseconds);

// The monotonic clock now, as WrappedMilliseconds.
std::uint32_t MonotonicMilliseconds();

// Sleeps until at least `milliseconds` have passed on the monotonic clock:
// it never spins and never wakes early, also when a signal interrupts it.
void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace tovarin
