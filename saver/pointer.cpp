/*
 * Rounds the first pointer position to 16 bits and tests later positions against bounds around it.
 */
#include "saver/pointer.h"

#include <cmath>
#include <limits>

namespace tovarin {

namespace {
constexpr std::int32_t kMin = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int16_t>::max();

float Bound(std::int16_t reference, std::int32_t offset) {
  // Added in 32 bits so that the sum cannot overflow before it is clamped: 32760 + 30 gives 32790,
  // which becomes 32767.
  std::int32_t bound = std::int32_t{reference} + offset;
  if (bound < kMin) bound = kMin;
  if (bound > kMax) bound = kMax;
  return static_cast<float>(bound);
}
}  // namespace

std::int16_t PointerToInt16(float coordinate) {
  if (std::isnan(coordinate)) return 0;
  // The default rounding mode rounds to the nearest, ties to even.
  const float rounded = std::nearbyint(coordinate);
  // Both range tests come before the cast, since converting an out-of-range float to an integer is
  // undefined; infinities are caught here too.
  if (rounded <= static_cast<float>(kMin)) return static_cast<std::int16_t>(kMin);
  if (rounded >= static_cast<float>(kMax)) return static_cast<std::int16_t>(kMax);
  return static_cast<std::int16_t>(rounded);
}

bool PointerStays(std::int16_t MouseX0, std::int16_t MouseY0, float X, float Y) {
  return X <= Bound(MouseX0, kPointerSlack) && X >= Bound(MouseX0, -kPointerSlack) &&
         Y >= Bound(MouseY0, -kPointerSlack) && Y <= Bound(MouseY0, kPointerSlack);
}

}  // namespace tovarin
