#include "animation/random_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace tovarin {
namespace {

// The source is PCG32 from its customary initial state: its first outputs are
// those of the reference generator, on every machine.
TEST(RandomSource, FirstOutputsAreThoseOfPcg32) {
  Pcg32Source source;
  const std::uint32_t expected[] = {0x152ca78d, 0x027c6003, 0xcb07bbf3, 0xf98befee, 0x1cd777e3, 0xa4e29590};
  for (std::uint32_t bits : expected) EXPECT_EQ(source.NextBits(), bits);
}

// Nothing seeds the source: two fresh ones give the same sequence, and each
// float is the top 24 bits of the matching raw output.
TEST(RandomSource, EveryRunDrawsTheSameSequence) {
  Pcg32Source a;
  Pcg32Source b;
  Pcg32Source raw;
  for (int i = 0; i < 100000; ++i) {
    const float r = a.Next();
    ASSERT_EQ(r, b.Next()) << i;
    ASSERT_EQ(r, Pcg32Source::UnitFloat(raw.NextBits())) << i;
  }
}

// A raw output becomes k * 2^-24 from its top 24 bits: 0 for the smallest,
// 1 - 2^-24 for the largest, never 1.
TEST(RandomSource, UnitFloatUsesTheTop24Bits) {
  EXPECT_EQ(Pcg32Source::UnitFloat(0), 0.0f);
  EXPECT_EQ(Pcg32Source::UnitFloat(0xFF), 0.0f);
  EXPECT_EQ(Pcg32Source::UnitFloat(0x100), 0x1p-24f);
  EXPECT_EQ(Pcg32Source::UnitFloat(0x80000000), 0.5f);
  EXPECT_EQ(Pcg32Source::UnitFloat(0xFFFFFFFF), 1.0f - 0x1p-24f);
  EXPECT_LT(Pcg32Source::UnitFloat(0xFFFFFFFF), 1.0f);
}

// Over 2^20 draws every number lies in [0, 1) on the 2^-24 grid, the sixteen
// sixteenths of the interval each get their share within 1%, and each of
// the 24 bits is set about half of the time.
TEST(RandomSource, UniformOverTheUnitInterval) {
  constexpr int kDraws = 1 << 20;
  Pcg32Source source;
  std::array<int, 16> buckets{};
  std::array<int, 24> bits{};
  double sum = 0;
  for (int i = 0; i < kDraws; ++i) {
    const float r = source.Next();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    const float scaled = r * 0x1p24f;
    ASSERT_EQ(scaled, std::floor(scaled));
    const auto k = static_cast<std::uint32_t>(scaled);
    ++buckets[k >> 20];
    for (int bit = 0; bit < 24; ++bit) bits[bit] += static_cast<int>((k >> bit) & 1u);
    sum += r;
  }
  // Each within 1 % of its share, in whole draws.
  constexpr int kPerBucket = kDraws / 16;
  constexpr int kBucketSlack = kPerBucket / 100;
  constexpr int kPerBit = kDraws / 2;
  constexpr int kBitSlack = kPerBit / 100;
  for (int count : buckets) EXPECT_NEAR(count, kPerBucket, kBucketSlack);
  for (int count : bits) EXPECT_NEAR(count, kPerBit, kBitSlack);
  EXPECT_NEAR(sum / kDraws, 0.5, 1e-3);
}

}  // namespace
}  // namespace tovarin
