// The moments at which frames reached the screen, as the benchmark programs
// keep them: one monotonic-clock reading per buffer swap, stored in room set
// aside before the first frame, so that keeping them costs a frame nothing
// but the reading itself; written to a report file when the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tovarin {

// The environment variable that names the report file of a benchmark run.
inline constexpr const char* kBenchReportVariable = "TOVARIN_BENCH_REPORT";

class SwapRecorder {
 public:
  // Room for 27 minutes of frames at 20 a second; later swaps are counted
  // but their times are not kept.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 15;

  // Keeps the report file's name (none: the report is not written).
  explicit SwapRecorder(const char* reportPath, std::size_t capacity = kDefaultCapacity);

  // Notes that a swap has just returned, with the monotonic clock's reading.
  void RecordSwap() { RecordSwapAt(MonotonicNanoseconds()); }
  // Notes a swap that returned at `nanoseconds` on the monotonic clock.
  void RecordSwapAt(std::int64_t nanoseconds);

  // How many swaps have returned, kept or not.
  std::uint64_t swaps() const { return swaps_; }
  // How many swap times are kept, the first ones in order.
  std::size_t kept() const { return kept_; }
  std::int64_t timeAt(std::size_t index) const { return times_[index]; }

  // The report: "swaps N", "kept M", then the M kept times in nanoseconds of
  // the monotonic clock, one a line.
  std::string Report() const;
  // Writes the report to the file named at construction; true when there is
  // no name or the whole report was written.
  bool WriteReport() const;

  // CLOCK_MONOTONIC in nanoseconds: the clock the benchmark driver reads too.
  static std::int64_t MonotonicNanoseconds();

 private:
  std::string reportPath_;
  bool hasReport_ = false;
  std::size_t capacity_;
  std::unique_ptr<std::int64_t[]> times_;
  std::size_t kept_ = 0;
  std::uint64_t swaps_ = 0;
};

}  // namespace tovarin
