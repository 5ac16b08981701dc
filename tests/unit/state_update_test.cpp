#include "animation/state_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "animation/sine_cosine.h"
#include "tests/unit/animation_support.h"

namespace tovarin {
namespace {

// The largest number the random source can give: 1 - 2^-24.
constexpr float kLargestR = 1.0f - 0x1p-24f;

// A state as the loop has it just before its first pass.
SaverState Started() {
  SaverState state;
  StartMotion(state);
  return state;
}

// The first pass leaves the state that the first frame shows, draws nothing,
// and touches neither the context nor the mouse reference point.
TEST(StateUpdate, FirstPass) {
  SaverState state = Started();
  state.hRC = 0x10;
  state.MouseX0 = 7;
  state.MouseY0 = -3;
  ScriptedSource random;
  AdvancePass(state, random);
  EXPECT_EQ(random.draws, 0u);
  EXPECT_EQ(state.PosX, static_cast<double>(0.1f));
  EXPECT_EQ(state.PosY, static_cast<double>(0.2f));
  EXPECT_NEAR(state.PosX, 0.100000001490116, 1e-15);
  EXPECT_NEAR(state.PosY, 0.200000002980232, 1e-15);
  EXPECT_EQ(state.VelX, 0.1f);
  EXPECT_EQ(state.VelY, 0.2f);
  EXPECT_EQ(state.AngleX, 2.0);
  EXPECT_EQ(state.AngleY, 5.0);
  EXPECT_EQ(state.OffsetZ, 0.0);
  EXPECT_EQ(state.FrameCount, 1);
  EXPECT_EQ(state.Pulse, static_cast<float>(std::fabs(Cosine(0.2))));
  EXPECT_NEAR(state.Pulse, 0.98006660f, 1e-7f);
  EXPECT_EQ(state.hRC, 0x10u);
  EXPECT_EQ(state.MouseX0, 7);
  EXPECT_EQ(state.MouseY0, -3);
}

// From the start, PosY reaches the top wall first, on pass 20 (at
// 4.0000000596), and PosX the right wall on pass 40; nothing is drawn before.
TEST(StateUpdate, FirstDrawsArePass20ForYAndPass40ForX) {
  SaverState state = Started();
  ScriptedSource random({}, 0.5f);
  struct Draw {
    int pass;
    bool x;  // VelX changed
    bool y;  // VelY changed
  };
  std::vector<Draw> draws;
  for (int pass = 1; pass <= 40; ++pass) {
    const std::size_t before = random.draws;
    const float velX = state.VelX;
    const float velY = state.VelY;
    AdvancePass(state, random);
    if (random.draws != before) draws.push_back({pass, state.VelX != velX, state.VelY != velY});
    if (pass == 19) {
      EXPECT_LT(state.PosY, 4.0);
    }
    if (pass == 20) {
      EXPECT_NEAR(state.PosY, 4.0000000596, 1e-10);
    }
    if (pass == 39) {
      EXPECT_LT(state.PosX, 4.0);
    }
    if (pass == 40) {
      EXPECT_NEAR(state.PosX, 4.0000000596, 1e-10);
    }
  }
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].pass, 20);
  EXPECT_FALSE(draws[0].x);
  EXPECT_TRUE(draws[0].y);
  EXPECT_EQ(draws[1].pass, 40);
  EXPECT_TRUE(draws[1].x);
  EXPECT_FALSE(draws[1].y);
  EXPECT_EQ(state.VelY, -0.08f);  // 0.02 - 0.2 * 0.5
  EXPECT_EQ(state.VelX, -0.05f);  // 0.05 - 0.2 * 0.5

  // The real source gives the same first draw: nothing before pass 20.
  SaverState real = Started();
  CountingSource counting;
  for (int pass = 1; pass <= 19; ++pass) AdvancePass(real, counting);
  EXPECT_EQ(counting.draws, 0u);
  AdvancePass(real, counting);
  EXPECT_EQ(counting.draws, 1u);
}

struct WallCase {
  const char* what;
  bool xAxis;
  double position;  // before the step
  float velocity;
  bool bounces;
  float newVelocity;  // with r = 0.5
};

// The walls at exactly -4 and 4 count, 3.99 and -3.99 do not; a bounce keeps
// the position where the step left it, and draws only for its own axis.
TEST(StateUpdate, WallsBounceAtFourInclusive) {
  const WallCase cases[] = {
      {"X at 4", true, 4.0, 0.0f, true, -0.05f},
      {"X at -4", true, -4.0, 0.0f, true, 0.15f},
      {"X at 3.99", true, 3.99, 0.0f, false, 0.0f},
      {"X at -3.99", true, -3.99, 0.0f, false, 0.0f},
      {"X beyond 4", true, 4.5, 0.0f, true, -0.05f},
      {"X beyond -4", true, -4.5, 0.0f, true, 0.15f},
      {"X steps onto 4", true, 3.5, 0.5f, true, -0.05f},
      {"X steps onto -4", true, -3.5, -0.5f, true, 0.15f},
      {"X steps to 3.99", true, 3.49, 0.5f, false, 0.5f},
      {"X steps back inside from 4", true, 4.0, -0.01f, false, -0.01f},
      {"Y at 4", false, 4.0, 0.0f, true, -0.08f},
      {"Y at -4", false, -4.0, 0.0f, true, 0.12f},
      {"Y at 3.99", false, 3.99, 0.0f, false, 0.0f},
      {"Y at -3.99", false, -3.99, 0.0f, false, 0.0f},
      {"Y beyond -4", false, -4.5, 0.0f, true, 0.12f},
      {"Y steps onto 4", false, 3.5, 0.5f, true, -0.08f},
      {"Y steps onto -4", false, -3.5, -0.5f, true, 0.12f},
  };
  for (const WallCase& c : cases) {
    SCOPED_TRACE(c.what);
    SaverState state;
    double& position = c.xAxis ? state.PosX : state.PosY;
    float& velocity = c.xAxis ? state.VelX : state.VelY;
    position = c.position;
    velocity = c.velocity;
    ScriptedSource random({0.5f});
    if (!c.bounces) random = ScriptedSource();
    AdvancePass(state, random);
    EXPECT_EQ(random.draws, c.bounces ? 1u : 0u);
    EXPECT_EQ(position, c.position + static_cast<double>(c.velocity));
    EXPECT_EQ(velocity, c.newVelocity);
    // The other axis stands still at 0 and never bounces.
    EXPECT_EQ(c.xAxis ? state.PosY : state.PosX, 0.0);
    EXPECT_EQ(c.xAxis ? state.VelY : state.VelX, 0.0f);
  }
}

struct VelocityCase {
  const char* what;
  bool xAxis;
  double wall;
  float r;
  double low;  // the new velocity lies in [low, high]
  double high;
};

// Each wall's new velocity spans its range over r in [0, 1): inwards at the
// left and bottom walls; at the right wall r = 0.25 gives exactly 0, and at
// the top wall only r below 0.1 gives a positive velocity.
TEST(StateUpdate, NewVelocitiesSpanTheirRanges) {
  const float justBelowTenth = std::nextafter(0.1f, 0.0f);
  const VelocityCase cases[] = {
      {"left, r = 0", true, -4, 0.0f, 0.05, 0.05},
      {"left, largest r", true, -4, kLargestR, 0.2499999, 0.25 - 1e-9},
      {"right, r = 0", true, 4, 0.0f, 0.05, 0.05},
      {"right, r = 0.25", true, 4, 0.25f, 0.0, 0.0},
      {"right, largest r", true, 4, kLargestR, -0.15 + 1e-9, -0.1499999},
      {"bottom, r = 0", false, -4, 0.0f, 0.02, 0.02},
      {"bottom, largest r", false, -4, kLargestR, 0.2199999, 0.22 - 1e-9},
      {"top, r = 0", false, 4, 0.0f, 0.02, 0.02},
      {"top, just below 0.1", false, 4, justBelowTenth, 1e-12, 1e-8},
      {"top, float 0.1 (above 0.1)", false, 4, 0.1f, -1e-8, -1e-12},
      {"top, largest r", false, 4, kLargestR, -0.18 + 1e-9, -0.1799999},
  };
  for (const VelocityCase& c : cases) {
    SCOPED_TRACE(c.what);
    SaverState state;
    (c.xAxis ? state.PosX : state.PosY) = c.wall;
    ScriptedSource random({c.r});
    AdvancePass(state, random);
    const float velocity = c.xAxis ? state.VelX : state.VelY;
    // The 0.05 and 0.02 offsets come out as the nearest floats.
    if (c.low == c.high) {
      EXPECT_EQ(velocity, static_cast<float>(c.low));
    } else {
      EXPECT_GE(velocity, c.low);
      EXPECT_LE(velocity, c.high);
    }
  }
}

// A velocity of zero leaves the model beyond the wall, so every pass draws
// again until a draw turns it back inside.
TEST(StateUpdate, LingersAtTheWallUntilTurnedBack) {
  SaverState state;
  state.PosX = 4.0;
  ScriptedSource random({0.25f, 0.25f, 0.5f});
  AdvancePass(state, random);
  AdvancePass(state, random);
  EXPECT_EQ(random.draws, 2u);
  EXPECT_EQ(state.PosX, 4.0);
  EXPECT_EQ(state.VelX, 0.0f);
  AdvancePass(state, random);  // draws 0.5: turns back
  EXPECT_EQ(state.PosX, 4.0);
  EXPECT_EQ(state.VelX, -0.05f);
  AdvancePass(state, random);  // steps inside: no draw
  EXPECT_EQ(random.draws, 3u);
  EXPECT_EQ(state.PosX, 4.0 - static_cast<double>(0.05f));
}

// A pass on which both coordinates bounce draws twice, the first number for
// VelX and the second for VelY.
TEST(StateUpdate, BothBouncesDrawXFirst) {
  SaverState state;
  state.PosX = 3.5;
  state.VelX = 0.5f;
  state.PosY = -3.5;
  state.VelY = -0.5f;
  ScriptedSource random({0.25f, 0.75f});
  AdvancePass(state, random);
  EXPECT_EQ(random.draws, 2u);
  EXPECT_EQ(state.VelX, 0.0f);   // 0.05 - 0.2 * 0.25
  EXPECT_EQ(state.VelY, 0.17f);  // 0.75 * 0.2 + 0.02
}

// AngleX goes 356, 358, 0, 2 and AngleY 350, 355, 0, 5; a whole turn takes
// 180 and 72 passes, through whole even numbers and multiples of 5 only.
TEST(StateUpdate, AnglesWrapAtAWholeTurn) {
  SaverState state;
  state.AngleX = 354;
  state.AngleY = 345;
  const double xs[] = {356, 358, 0, 2};
  const double ys[] = {350, 355, 0, 5};
  ScriptedSource random;
  for (int pass = 0; pass < 4; ++pass) {
    AdvancePass(state, random);
    EXPECT_EQ(state.AngleX, xs[pass]);
    EXPECT_EQ(state.AngleY, ys[pass]);
  }

  SaverState fresh;
  std::vector<double> seenX;
  std::vector<double> seenY;
  for (int pass = 1; pass <= 360; ++pass) {
    AdvancePass(fresh, random);
    EXPECT_EQ(fresh.AngleX, static_cast<double>((2 * pass) % 360));
    EXPECT_EQ(fresh.AngleY, static_cast<double>((5 * pass) % 360));
    if (pass % 180 == 0) seenX.push_back(fresh.AngleX);
    if (pass % 72 == 0) seenY.push_back(fresh.AngleY);
  }
  EXPECT_EQ(seenX, (std::vector<double>{0, 0}));
  EXPECT_EQ(seenY, (std::vector<double>{0, 0, 0, 0, 0}));
}

// Rounding to a 32-bit integer: nearest, ties to even, the ends of the range
// for anything beyond it, 0 for NaN.
TEST(StateUpdate, RoundToInt32IsNearestEvenAndDefinedEverywhere) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, std::int32_t> cases[] = {
      {0.0, 0},
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {356.49999, 356},
      {358.5, 358},
      {359.5, 360},
      {2147483646.5, 2147483646},
      {2147483647.0, kMax},
      {2147483647.5, kMax},
      {1e300, kMax},
      {inf, kMax},
      {-2147483648.0, kMin},
      {-2147483648.5, kMin},
      {-1e300, kMin},
      {-inf, kMin},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RoundToInt32(in), out) << in;
}

// The pass that wraps FrameCount from 7199 to 0 sets OffsetZ to
// 10 sin(359.95), about 9.719, and the next one sets it to 0.
TEST(StateUpdate, FrameCountWrapMakesOffsetZJump) {
  SaverState state;
  state.FrameCount = 7198;
  ScriptedSource random;
  AdvancePass(state, random);
  EXPECT_EQ(state.FrameCount, 7199);
  AdvancePass(state, random);
  EXPECT_EQ(state.FrameCount, 0);
  EXPECT_NEAR(state.OffsetZ, 9.719, 5e-4);
  AdvancePass(state, random);
  EXPECT_EQ(state.FrameCount, 1);
  EXPECT_EQ(state.OffsetZ, 0.0);
}

// The pulse argument starts again every 1800 frames: the pass to 1798 gives
// about 0.6755, the pass to 1799 exactly 1; likewise at 3599, 5399 and 7199.
TEST(StateUpdate, PulseRestartsEvery1800Frames) {
  for (std::int32_t last : {1799, 3599, 5399, 7199}) {
    SCOPED_TRACE(last);
    SaverState state;
    state.FrameCount = last - 2;
    ScriptedSource random;
    AdvancePass(state, random);
    EXPECT_EQ(state.FrameCount, last - 1);
    EXPECT_NEAR(state.Pulse, 0.6755f, 1e-4f);
    AdvancePass(state, random);
    EXPECT_EQ(state.FrameCount, last);
    EXPECT_EQ(state.Pulse, 1.0f);
  }
}

// The bobbing and the pulse depend on FrameCount alone: both stay in range
// and repeat bit for bit every 7200 passes, with 57 whole bobs in a cycle and
// a pulse of exactly 1 only where its argument starts again from 0.
TEST(StateUpdate, BobAndPulseRepeatEveryFrameCycle) {
  SaverState state;
  ScriptedSource random;
  std::vector<double> offsets;
  std::vector<float> pulses;
  for (int pass = 0; pass < 7200; ++pass) {
    AdvancePass(state, random);
    offsets.push_back(state.OffsetZ);
    pulses.push_back(state.Pulse);
    ASSERT_GE(state.Pulse, 0.0f);
    ASSERT_LE(state.Pulse, 1.0f);
    ASSERT_GE(state.OffsetZ, -10.0);
    ASSERT_LE(state.OffsetZ, 10.0);
  }
  EXPECT_EQ(state.FrameCount, 0);
  for (int pass = 0; pass < 7200; ++pass) {
    AdvancePass(state, random);
    ASSERT_EQ(state.OffsetZ, offsets[pass]) << pass;
    ASSERT_EQ(state.Pulse, pulses[pass]) << pass;
  }
  int bobs = 0;
  int peaks = 0;
  for (int pass = 1; pass < 7200; ++pass) {
    if (offsets[pass - 1] < 0 && offsets[pass] >= 0) ++bobs;
    if (pulses[pass] == 1.0f) ++peaks;
  }
  EXPECT_EQ(bobs, 57);  // 360 radians hold 57.3 turns of the sine
  EXPECT_EQ(peaks, 4);  // FrameCount 1799, 3599, 5399 and 7199
}

// OffsetZ takes FrameCount from before the increment and Pulse the count
// after it plus one, both in 64-bit precision: over a whole cycle they match
// those rules exactly, which sums in 32 bits would not.
TEST(StateUpdate, BobAndPulseFollowTheCountIn64Bits) {
  int floatPulsesDiffer = 0;
  int floatOffsetsDiffer = 0;
  for (std::int32_t n = 0; n < 7200; ++n) {
    SaverState state;
    state.FrameCount = n;
    ScriptedSource random;
    AdvancePass(state, random);
    const double offset = Sine(static_cast<double>(n) / 20.0) * 10.0;
    const float pulse = static_cast<float>(std::fabs(Cosine(static_cast<double>((n + 2) % 1800) / 10.0)));
    ASSERT_EQ(state.OffsetZ, offset) << n;
    ASSERT_EQ(state.Pulse, pulse) << n;
    const float k = static_cast<float>((n + 2) % 1800);
    if (std::fabs(std::cos(k / 10.0f)) != pulse) ++floatPulsesDiffer;
    if (static_cast<double>(std::sin(static_cast<float>(n) / 20.0f) * 10.0f) != offset) ++floatOffsetsDiffer;
  }
  // The rules are sharp enough to tell 64-bit from 32-bit arithmetic.
  EXPECT_GT(floatPulsesDiffer, 100);
  EXPECT_GT(floatOffsetsDiffer, 100);
}

// A state far outside its ranges (as nothing in the program produces) still
// updates without overflow or an undefined conversion.
TEST(StateUpdate, CorruptStateStaysDefined) {
  SaverState state;
  state.FrameCount = std::numeric_limits<std::int32_t>::max();
  state.AngleX = 1e300;
  state.AngleY = std::numeric_limits<double>::quiet_NaN();
  ScriptedSource random;
  AdvancePass(state, random);
  EXPECT_EQ(state.FrameCount, static_cast<std::int32_t>((std::int64_t{1} << 31) % 7200));
  EXPECT_EQ(state.AngleX, static_cast<double>(std::numeric_limits<std::int32_t>::max() % 360));
  EXPECT_EQ(state.AngleY, 0.0);
  state.FrameCount = std::numeric_limits<std::int32_t>::min();
  AdvancePass(state, random);
  EXPECT_GT(state.FrameCount, -7200);
  EXPECT_LE(state.FrameCount, 0);
}

struct AspectCase {
  float width;
  float height;
  float aspect;
};

// The aspect ratio is width / height rounded to the nearest float; a height
// that is not a positive, finite number gives 1 instead of a division by zero.
TEST(StateUpdate, AspectRatio) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float largest = std::numeric_limits<float>::max();
  // clang-format off
  const AspectCase cases[] = {
      {1024, 768, 1.3333334f},
      {1280, 1024, 1.25f},
      {1920, 1080, 1.7777778f},
      {640, 480, 1.3333334f},
      {1, 1, 1.0f},
      {1024, 0, 1.0f},
      {1024, -768, 1.0f},
      {1024, nan, 1.0f},
      {nan, 768, 1.0f},
      {1024, inf, 1.0f},
      {inf, 768, 1.0f},
      {3e38f, 1e-3f, largest},
      {3e38f, 0.5f, largest},  // just beyond the float range
      {-3e38f, 0.5f, -largest},
  };
  // clang-format on
  for (const AspectCase& c : cases) {
    EXPECT_EQ(AspectRatio(c.width, c.height), c.aspect) << c.width << " x " << c.height;
  }
  EXPECT_EQ(AspectRatio(1024, 768), static_cast<float>(1024.0 / 768.0));
}

}  // namespace
}  // namespace tovarin
