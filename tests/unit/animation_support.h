// Random sources for the animation tests: a scripted one that plays given
// numbers and counts the draws, and a counting wrapper around the real one.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "animation/random_source.h"
#include "saver/saver_state.h"

namespace tovarin {

// Plays `values` in order, then `thereafter` for ever (or fails the test on
// a draw nobody expected).
class ScriptedSource final : public RandomSource {
 public:
  explicit ScriptedSource(std::vector<float> values = {}, std::optional<float> thereafter = std::nullopt)
      : values_(std::move(values)), thereafter_(thereafter) {}

  float Next() override {
    ++draws;
    if (next_ < values_.size()) return values_[next_++];
    if (thereafter_) return *thereafter_;
    ADD_FAILURE() << "draw " << draws << " was not scripted";
    return 0.5f;
  }

  std::size_t draws = 0;

 private:
  std::vector<float> values_;
  std::size_t next_ = 0;
  std::optional<float> thereafter_;
};

// The real source, counting its draws.
class CountingSource final : public RandomSource {
 public:
  float Next() override {
    ++draws;
    return real_.Next();
  }

  std::size_t draws = 0;

 private:
  Pcg32Source real_;
};

// The fields that the loop writes, as bits, for comparisons to the bit.
inline std::array<std::uint64_t, 9> AnimatedBits(const SaverState& s) {
  return {std::bit_cast<std::uint64_t>(s.PosX),    std::bit_cast<std::uint64_t>(s.PosY),
          std::bit_cast<std::uint32_t>(s.VelX),    std::bit_cast<std::uint32_t>(s.VelY),
          std::bit_cast<std::uint64_t>(s.AngleX),  std::bit_cast<std::uint64_t>(s.AngleY),
          std::bit_cast<std::uint64_t>(s.OffsetZ), static_cast<std::uint32_t>(s.FrameCount),
          std::bit_cast<std::uint32_t>(s.Pulse)};
}

}  // namespace tovarin
