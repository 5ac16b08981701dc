#include "animation/random_source.h"

namespace tovarin {

std::uint32_t Pcg32Source::NextBits() {
  const std::uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + kIncrement;  // unsigned: wraps by definition
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

float Pcg32Source::Next() { return UnitFloat(NextBits()); }

float Pcg32Source::UnitFloat(std::uint32_t bits) {
  // 24 bits fill a float's significand exactly: k * 2^-24 for k < 2^24, so
  // the largest is 1 - 2^-24 and no rounding can reach 1.
  return static_cast<float>(bits >> 8) * 0x1p-24f;
}

}  // namespace tovarin
