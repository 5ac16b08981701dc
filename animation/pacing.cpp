/*
 * Turns two clock readings into the sleep still due, if any.
 */
#include "animation/pacing.h"

namespace tovarin {

std::optional<std::uint32_t> RestOfFrame(std::uint32_t start, std::uint32_t end) {
  const std::uint32_t elapsed = static_cast<std::uint32_t>(end - start);  // unsigned: modulo 2^32
  // Guards the subtraction below: 50 - 51 would wrap to 4294967295.
  if (elapsed >= kFramePeriod) return std::nullopt;
  return kFramePeriod - elapsed;
}

}  // namespace tovarin
