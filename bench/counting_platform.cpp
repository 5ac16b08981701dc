#include "bench/counting_platform.h"

#include <cstdlib>

namespace tovarin {

// The report goes out before the program ends, since nothing runs after End.
void CountingPlatform::End() {
  recorder_.WriteReport();
  inner_.End();
  std::abort();  // not reached: the inner End does not return either
}

// The moment noted is when the finished frame has been handed over; a swap
// that shows nothing is not a frame.
bool CountingPlatform::SwapBuffers(HDC hdc) {
  const bool swapped = inner_.SwapBuffers(hdc);
  if (swapped) recorder_.RecordSwap();
  return swapped;
}

}  // namespace tovarin
