#include "bench/swap_recorder.h"

#include <time.h>

#include <cinttypes>
#include <cstdio>

namespace tovarin {

// The room for the times is taken now, before the first frame; the memory is
// only touched as frames come.
SwapRecorder::SwapRecorder(const char* reportPath, std::size_t capacity)
    : capacity_(capacity), times_(new std::int64_t[capacity]) {
  if (reportPath != nullptr && *reportPath != '\0') {
    reportPath_ = reportPath;
    hasReport_ = true;
  }
}

// Counts every swap; keeps its time while there is room.
void SwapRecorder::RecordSwapAt(std::int64_t nanoseconds) {
  ++swaps_;
  if (kept_ < capacity_) times_[kept_++] = nanoseconds;
}

// The counts first, then the kept times in the order they came.
std::string SwapRecorder::Report() const {
  std::string report;
  report.reserve(64 + kept_ * 21);
  char line[32];
  std::snprintf(line, sizeof line, "swaps %" PRIu64 "\n", swaps_);
  report += line;
  std::snprintf(line, sizeof line, "kept %zu\n", kept_);
  report += line;
  for (std::size_t i = 0; i < kept_; ++i) {
    std::snprintf(line, sizeof line, "%" PRId64 "\n", times_[i]);
    report += line;
  }
  return report;
}

// Writes the whole report or says that it could not.
bool SwapRecorder::WriteReport() const {
  if (!hasReport_) return true;
  std::FILE* file = std::fopen(reportPath_.c_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "bench: cannot write the report \"%s\"\n", reportPath_.c_str());
    return false;
  }
  const std::string report = Report();
  const bool written = std::fwrite(report.data(), 1, report.size(), file) == report.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "bench: the report \"%s\" is incomplete\n", reportPath_.c_str());
  }
  return written && closed;
}

// The same clock as time.CLOCK_MONOTONIC in the driver.
std::int64_t SwapRecorder::MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(now.tv_nsec);
}

}  // namespace tovarin
