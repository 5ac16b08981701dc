#include "animation/sine_cosine.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace tovarin {
namespace {

// The correctly rounded sine and cosine, from libquadmath's 113-bit values:
// an independent reference with 60 bits to spare.
double ReferenceSine(double x) { return static_cast<double>(sinq(static_cast<__float128>(x))); }
double ReferenceCosine(double x) { return static_cast<double>(cosq(static_cast<__float128>(x))); }

// Every argument that the animation hands to the sine (FrameCount / 20) and
// to the cosine (k / 10) gives the correctly rounded value, so every build
// draws the same bobbing and pulse, whatever its C library's sin and cos do.
TEST(SineCosine, EveryArgumentOfTheAnimationIsCorrectlyRounded) {
  for (std::int32_t n = 0; n < 7200; ++n) {
    const double x = static_cast<double>(n) / 20.0;
    ASSERT_EQ(Sine(x), ReferenceSine(x)) << "sin of " << n << " / 20";
    ASSERT_EQ(Cosine(x), ReferenceCosine(x)) << "cos of " << n << " / 20";
  }
  for (std::int32_t k = 0; k < 1800; ++k) {
    const double x = static_cast<double>(k) / 10.0;
    ASSERT_EQ(Sine(x), ReferenceSine(x)) << "sin of " << k << " / 10";
    ASSERT_EQ(Cosine(x), ReferenceCosine(x)) << "cos of " << k << " / 10";
  }
}

// Arguments of every size up to the exact-reduction limit, near the quadrant
// boundaries and tiny ones (subnormals included) are correctly rounded too.
TEST(SineCosine, ArgumentsUpTo2To20AreCorrectlyRounded) {
  std::vector<double> arguments;
  std::mt19937_64 generator(20240607);
  std::uniform_real_distribution<double> wide(-0x1p20, 0x1p20);
  std::uniform_real_distribution<double> narrow(-8.0, 8.0);
  for (int i = 0; i < 20000; ++i) {
    arguments.push_back(wide(generator));
    arguments.push_back(narrow(generator));
  }
  for (int e = -1074; e < 20; ++e) {
    arguments.push_back(std::ldexp(1.0, e));
    arguments.push_back(-std::ldexp(1.7, e));
  }
  constexpr double kQuarterPi = 0.78539816339744830962;
  for (int q = 1; q < 2000; ++q) {
    const double boundary = q * kQuarterPi;
    arguments.push_back(boundary);
    arguments.push_back(std::nextafter(boundary, 0.0));
    arguments.push_back(std::nextafter(boundary, 1e9));
  }
  for (const double x : arguments) {
    ASSERT_EQ(Sine(x), ReferenceSine(x)) << std::hexfloat << x;
    ASSERT_EQ(Cosine(x), ReferenceCosine(x)) << std::hexfloat << x;
  }
}

// Sine is odd and cosine even, bit for bit, signed zeros included.
TEST(SineCosine, Symmetry) {
  EXPECT_EQ(Sine(0.0), 0.0);
  EXPECT_FALSE(std::signbit(Sine(0.0)));
  EXPECT_TRUE(std::signbit(Sine(-0.0)));
  EXPECT_EQ(Cosine(0.0), 1.0);
  EXPECT_EQ(Cosine(-0.0), 1.0);
  for (const double x : {1e-300, 0.2, 1.0, 3.14159, 359.95, 179.9, 1e5, 1e7, 1e300}) {
    EXPECT_EQ(Sine(-x), -Sine(x)) << x;
    EXPECT_EQ(Cosine(-x), Cosine(x)) << x;
  }
}

// Beyond the exact reduction the result stays a number in [-1, 1]; an
// infinity or NaN gives NaN, as the C library's functions do.
TEST(SineCosine, HugeAndInvalidArguments) {
  for (const double x : {0x1p20, 1.07e8, 1e15, 0x1p52, 1e300, std::numeric_limits<double>::max()}) {
    for (const double value : {Sine(x), Cosine(x), Sine(-x), Cosine(-x)}) {
      EXPECT_GE(value, -1.0) << x;
      EXPECT_LE(value, 1.0) << x;
    }
  }
  for (const double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(Sine(x))) << x;
    EXPECT_TRUE(std::isnan(Cosine(x))) << x;
  }
}

// The saver's landmarks: the bobbing just before FrameCount wraps and the
// pulse when its argument starts again.
TEST(SineCosine, Landmarks) {
  EXPECT_NEAR(Sine(359.95) * 10.0, 9.719, 5e-4);
  EXPECT_NEAR(std::fabs(Cosine(179.9)), 0.6755, 1e-4);
  EXPECT_EQ(Cosine(0.0), 1.0);
  EXPECT_NEAR(Cosine(0.2), 0.98006657784124163, 1e-16);
}

}  // namespace
}  // namespace tovarin
