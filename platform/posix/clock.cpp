#include "platform/posix/clock.h"

#include <time.h>

#include <cerrno>

namespace tovarin {

namespace {
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
}  // namespace

// Seconds and whole milliseconds summed in unsigned 64 bits, which wraps
// without overflow, then cut to the low 32 bits.
std::uint32_t WrappedMilliseconds(std::int64_t seconds, std::int64_t nanoseconds) {
  if (seconds < 0 || nanoseconds < 0) return 0;
  const std::uint64_t total = static_cast<std::uint64_t>(seconds) * 1000u +
                              static_cast<std::uint64_t>(nanoseconds / kNanosecondsPerMillisecond);
  return static_cast<std::uint32_t>(total & 0xFFFFFFFFu);
}

// Reads CLOCK_MONOTONIC, which no change of the wall clock moves.
std::uint32_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return WrappedMilliseconds(now.tv_sec, now.tv_nsec);
}

// Sleeps to an absolute deadline, so an interrupted sleep resumes without
// drifting and never ends before the deadline.
void SleepMilliseconds(std::uint32_t milliseconds) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const std::int64_t nanoseconds =
      static_cast<std::int64_t>(deadline.tv_nsec) +
      static_cast<std::int64_t>(milliseconds % 1000u) * kNanosecondsPerMillisecond;
  deadline.tv_sec +=
      static_cast<time_t>(milliseconds / 1000u) + static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
  deadline.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace tovarin
