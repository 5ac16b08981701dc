#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "animation/random_source.h"
#include "animation/state_update.h"
#include "tests/unit/animation_support.h"

namespace tovarin {
namespace {

constexpr int kPasses = 1000000;  // about 14 hours of frames

// Folds one 64-bit word into a running FNV-1a style hash.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
  for (int byte = 0; byte < 8; ++byte) {
    hash ^= (word >> (8 * byte)) & 0xFFu;
    hash *= 0x100000001b3ULL;  // unsigned: wraps by definition
  }
  return hash;
}

// Folds every field that the loop writes, as bits.
std::uint64_t MixState(std::uint64_t hash, const SaverState& s) {
  for (std::uint64_t word : AnimatedBits(s)) hash = Mix(hash, word);
  return hash;
}

// A whole number in [0, limit] that is a multiple of `step`.
bool OnGrid(double angle, int step, int limit) {
  return angle >= 0 && angle <= limit && std::floor(angle) == angle && static_cast<int>(angle) % step == 0;
}

// What one run of the state update saw: its hash, how many fields ever left
// their ranges (and the first pass that did), and how far the model went.
struct RunRecord {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  int violations = 0;
  int firstViolation = 0;
  std::size_t draws = 0;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

RunRecord RunPasses(int passes) {
  RunRecord record;
  SaverState s;
  StartMotion(s);
  CountingSource random;
  for (int pass = 1; pass <= passes; ++pass) {
    AdvancePass(s, random);
    record.hash = MixState(record.hash, s);
    const bool inRange = OnGrid(s.AngleX, 2, 358) && OnGrid(s.AngleY, 5, 355) && s.FrameCount >= 0 &&
                         s.FrameCount <= 7199 && s.Pulse >= 0.0f && s.Pulse <= 1.0f && s.OffsetZ >= -10.0 &&
                         s.OffsetZ <= 10.0 && s.VelX > -0.15f && s.VelX < 0.25f && s.VelY > -0.18f &&
                         s.VelY < 0.22f && std::isfinite(s.PosX) && std::isfinite(s.PosY);
    if (!inRange && record.violations++ == 0) record.firstViolation = pass;
    record.minX = std::fmin(record.minX, s.PosX);
    record.maxX = std::fmax(record.maxX, s.PosX);
    record.minY = std::fmin(record.minY, s.PosY);
    record.maxY = std::fmax(record.maxY, s.PosY);
  }
  record.draws = random.draws;
  return record;
}

// A million passes of the real update keep every field in its range and the
// model near the box between the walls (beyond the left and bottom walls by
// less than one step, beyond the right and top walls by a few lingering
// steps), and a second run follows the same path bit for bit.
TEST(AnimationReliability, MillionPassesStayInRangeAndRepeat) {
  const RunRecord first = RunPasses(kPasses);
  EXPECT_EQ(first.violations, 0) << "first at pass " << first.firstViolation;
  EXPECT_GT(first.minX, -4.15);
  EXPECT_GT(first.minY, -4.18);
  EXPECT_LT(first.maxX, 4.5);
  EXPECT_LT(first.maxY, 4.5);
  // The model really ranges over the box and bounces many times.
  EXPECT_LT(first.minX, -3.9);
  EXPECT_GT(first.maxX, 3.9);
  EXPECT_LT(first.minY, -3.9);
  EXPECT_GT(first.maxY, 3.9);
  EXPECT_GT(first.draws, 10000u);

  const RunRecord second = RunPasses(kPasses);
  EXPECT_EQ(second.hash, first.hash);
  EXPECT_EQ(second.draws, first.draws);
}

// Two runs of 10,000 passes with the real source agree on every field after
// every pass, bit for bit.
TEST(AnimationReliability, TwoRunsAgreePassByPass) {
  SaverState a;
  SaverState b;
  StartMotion(a);
  StartMotion(b);
  CountingSource ra;
  Pcg32Source rb;
  for (int pass = 1; pass <= 10000; ++pass) {
    AdvancePass(a, ra);
    AdvancePass(b, rb);
    ASSERT_EQ(AnimatedBits(a), AnimatedBits(b)) << pass;
  }
  EXPECT_GT(ra.draws, 100u);  // the runs bounced, so the source was used
}

}  // namespace
}  // namespace tovarin
