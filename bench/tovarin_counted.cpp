// The saver as it ships (Main on the real backend), with its buffer swaps
// counted through the platform layer for the benchmarks. The report goes to
// the file that TOVARIN_BENCH_REPORT names, when a key ends the saver.
#include <cstdlib>

#include "bench/counting_platform.h"
#include "bench/swap_recorder.h"
#include "platform/x11/x11_platform.h"
#include "startup/module1.h"

int main(int argc, char** argv) {
  tovarin::SwapRecorder recorder(std::getenv(tovarin::kBenchReportVariable));
  tovarin::X11Platform platform(argc, argv);
  tovarin::CountingPlatform counted(platform, recorder);
  tovarin::Main(counted);
  return 0;
}
