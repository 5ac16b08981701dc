// The Linux backend's timer and sleep, on the system's monotonic clock.
#include "platform/posix/clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <cstdint>

namespace tovarin {
namespace {

// --- Clock and sleep -------------------------------------------------------

struct ClockCase {
  std::int64_t seconds, nanoseconds;
  std::uint32_t expected;
};

// Milliseconds are whole (truncated), wrap from 4294967295 to 0, and no
// reading, however large, overflows.
TEST(MonotonicClock, WrapsIntoThirtyTwoBits) {
  const ClockCase cases[] = {
      {0, 0, 0},
      {0, 999'999, 0},
      {0, 1'000'000, 1},
      {1, 999'999'999, 1999},
      {4'294'967, 295'000'000, 4'294'967'295u},
      {4'294'967, 296'000'000, 0},
      {4'294'967, 297'999'999, 1},
      {8'589'934, 592'000'000, 0},  // two full turns
      {std::int64_t{1} << 62, 0, static_cast<std::uint32_t>((std::uint64_t{1} << 62) * 1000u)},
      {INT64_MAX, 999'999'999,
       static_cast<std::uint32_t>(static_cast<std::uint64_t>(INT64_MAX) * 1000u + 999u)},
      {-1, 0, 0},
  };
  for (const ClockCase& c : cases) {
    EXPECT_EQ(WrappedMilliseconds(c.seconds, c.nanoseconds), c.expected)
        << c.seconds << " s " << c.nanoseconds;
  }
}

// Nanoseconds of CLOCK_MONOTONIC, for measuring the sleeps.
std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The timer reads the monotonic clock: a reading lies between two readings
// of it taken around it.
TEST(MonotonicClock, FollowsTheSystemClock) {
  for (int i = 0; i < 100; ++i) {
    const std::int64_t before = NowNs() / 1'000'000;
    const std::uint32_t reading = MonotonicMilliseconds();
    const std::int64_t after = NowNs() / 1'000'000;
    const std::uint32_t low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(before));
    const std::uint32_t high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(after));
    EXPECT_LE(static_cast<std::uint32_t>(reading - low), static_cast<std::uint32_t>(high - low));
  }
}

// A sleep never ends before the time asked for, also the zero sleep.
TEST(MonotonicClock, SleepNeverWakesEarly) {
  for (std::uint32_t ms : {0u, 1u, 3u, 20u}) {
    const std::int64_t start = NowNs();
    SleepMilliseconds(ms);
    EXPECT_GE(NowNs() - start, std::int64_t{ms} * 1'000'000) << ms;
  }
}

void CountSignal(int) {}

// Signals arriving every millisecond interrupt the sleep many times; it
// still sleeps the whole time asked for.
TEST(MonotonicClock, SleepOutlastsSignals) {
  struct sigaction action {};
  action.sa_handler = CountSignal;  // no SA_RESTART: every signal interrupts the sleep
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval every{{0, 1000}, {0, 1000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  const std::int64_t start = NowNs();
  SleepMilliseconds(40);
  const std::int64_t slept = NowNs() - start;
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(slept, 40'000'000);
}

}  // namespace
}  // namespace tovarin
