// Fuzzes the pointer rule with arbitrary coordinates, NaN and infinities
// included: no undefined behaviour, and the window stays or unloads exactly
// as a plain double-precision reading of the rule says.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/fake/fake_platform.h"
#include "saver/form1.h"

namespace {

[[noreturn]] void Fail(const char* why) {
  __builtin_printf("pointer fuzz: %s\n", why);
  std::abort();
}

// The reference coordinate the window should record for a first position.
double Reference(float v) {
  if (std::isnan(v)) return 0;
  const double rounded = std::nearbyint(static_cast<double>(v));
  return std::fmin(32767.0, std::fmax(-32768.0, rounded));
}

bool Inside(double reference, float v) {
  const double low = std::fmax(-32768.0, reference - 30);
  const double high = std::fmin(32767.0, reference + 30);
  return v >= low && v <= high;  // false for NaN
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tovarin::FakePlatform fake;
  tovarin::Form1 form(fake);
  double x0 = 0, y0 = 0;
  bool recorded = false;
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    float x, y;
    std::memcpy(&x, data + at, 4);
    std::memcpy(&y, data + at + 4, 4);
    bool expectUnload = false;
    if (!recorded) {
      x0 = Reference(x);
      y0 = Reference(y);
      recorded = !(x0 == 0 && y0 == 0);
    } else {
      expectUnload = !(Inside(x0, x) && Inside(y0, y));
    }
    bool unloaded = false;
    try {
      form.form_MouseMove(0, 0, x, y);
    } catch (const tovarin::Ended&) {
      unloaded = true;
    }
    if (unloaded != expectUnload) Fail("stay or unload differs from the rule");
    if (form.MouseX0 != x0 || form.MouseY0 != y0) Fail("reference point differs");
    if (unloaded) break;
  }
  return 0;
}
