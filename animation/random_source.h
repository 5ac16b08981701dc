// The random source of the animation: uniform 32-bit floats in [0, 1) from a
// fixed starting state that nothing seeds, so every run draws the same
// sequence on every machine, compiler and standard library.
#pragma once

#include <cstdint>

namespace tovarin {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // The next number of the sequence, in [0, 1).
  virtual float Next() = 0;
};

// PCG32 (O'Neill's permuted congruential generator, XSH RR output) from a
// fixed state. Each float is the top 24 bits of one output times 2^-24:
// exactly representable, uniform, and never 1.
class Pcg32Source final : public RandomSource {
 public:
  float Next() override;
  // The next raw 32-bit output.
  std::uint32_t NextBits();
  // The float that one raw output stands for: its top 24 bits times 2^-24.
  static float UnitFloat(std::uint32_t bits);

 private:
  std::uint64_t state_ = 0x853c49e6748fea9bULL;
  static constexpr std::uint64_t kIncrement = 0xda3e39cb94b95bdbULL;
};

}  // namespace tovarin
