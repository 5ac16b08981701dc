#include "animation/sine_cosine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace tovarin {
namespace {

// The correctly rounded sine and cosine of every argument below, computed
// once by MPFR and checked in with the script that made them, so that every
// compiler (GCC, clang, MinGW-w64) checks against the same independent values.
#include "sine_cosine_reference.inc"

// How many of the arguments are the animation's own (the first ones).
constexpr std::size_t kAnimationArguments = 7200 + 1800;

// Every argument that the test checks, in the table's order (the list of
// sine_cosine_reference.py, built from the same exact operations).
std::vector<double> ReferenceArguments() {
  std::vector<double> arguments;
  arguments.reserve(kReferenceCount);
  // The animation's: FrameCount / 20 for the sine, k / 10 for the cosine.
  for (std::int32_t n = 0; n < 7200; ++n) arguments.push_back(static_cast<double>(n) / 20.0);
  for (std::int32_t k = 0; k < 1800; ++k) arguments.push_back(static_cast<double>(k) / 10.0);
  // A sample of every size up to 2^20 and of small ones, from the
  // generator's top 53 bits as a fraction of one.
  std::mt19937_64 generator(20240607);
  for (int i = 0; i < 20000; ++i) {
    arguments.push_back(-0x1p20 + static_cast<double>(generator() >> 11) * 0x1p-53 * 0x1p21);
    arguments.push_back(-8.0 + static_cast<double>(generator() >> 11) * 0x1p-53 * 16.0);
  }
  // Powers of two down to the smallest subnormal.
  for (int e = -1074; e < 20; ++e) {
    arguments.push_back(std::ldexp(1.0, e));
    arguments.push_back(-std::ldexp(1.7, e));
  }
  // Around the quadrant boundaries.
  constexpr double kQuarterPi = 0.78539816339744830962;
  for (int q = 1; q < 2000; ++q) {
    const double boundary = q * kQuarterPi;
    arguments.push_back(boundary);
    arguments.push_back(std::nextafter(boundary, 0.0));
    arguments.push_back(std::nextafter(boundary, 1e9));
  }
  return arguments;
}

// FNV-1a (64 bits) over the little-endian bytes of the doubles, as the script hashes them.
std::uint64_t ArgumentsHash(const std::vector<double>& arguments) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const double x : arguments) {
    const auto word = std::bit_cast<std::uint64_t>(x);
    for (int byte = 0; byte < 8; ++byte) hash = (hash ^ ((word >> (8 * byte)) & 0xffu)) * 0x100000001b3u;
  }
  return hash;
}

// The reference sine and cosine of the argument at index i of the list.
double ReferenceSine(std::size_t i) { return std::bit_cast<double>(kReferenceBits[2 * i]); }
double ReferenceCosine(std::size_t i) { return std::bit_cast<double>(kReferenceBits[2 * i + 1]); }

// The table belongs to exactly this list of arguments: as many, the same bits.
TEST(SineCosine, ReferenceTableMatchesItsArguments) {
  const std::vector<double> arguments = ReferenceArguments();
  ASSERT_EQ(arguments.size(), kReferenceCount);
  ASSERT_EQ(std::size(kReferenceBits), 2 * kReferenceCount);
  EXPECT_EQ(ArgumentsHash(arguments), kReferenceArgumentsHash);
  // Landmarks of the table itself, known without it.
  EXPECT_EQ(ReferenceSine(0), 0.0);
  EXPECT_EQ(ReferenceCosine(0), 1.0);
  EXPECT_NEAR(ReferenceSine(7199), 0.9719, 5e-5);
}

// Every argument that the animation hands to the sine (FrameCount / 20) and
// to the cosine (k / 10) gives the correctly rounded value, so every build
// draws the same bobbing and pulse, whatever its C library's sin and cos do.
TEST(SineCosine, EveryArgumentOfTheAnimationIsCorrectlyRounded) {
  const std::vector<double> arguments = ReferenceArguments();
  ASSERT_EQ(arguments.size(), kReferenceCount);
  for (std::size_t i = 0; i < kAnimationArguments; ++i) {
    ASSERT_EQ(Sine(arguments[i]), ReferenceSine(i)) << "sin of " << arguments[i];
    ASSERT_EQ(Cosine(arguments[i]), ReferenceCosine(i)) << "cos of " << arguments[i];
  }
}

// Arguments of every size up to the exact-reduction limit, near the quadrant
// boundaries and tiny ones (subnormals included) are correctly rounded too.
TEST(SineCosine, ArgumentsUpTo2To20AreCorrectlyRounded) {
  const std::vector<double> arguments = ReferenceArguments();
  ASSERT_EQ(arguments.size(), kReferenceCount);
  for (std::size_t i = kAnimationArguments; i < arguments.size(); ++i) {
    ASSERT_EQ(Sine(arguments[i]), ReferenceSine(i)) << std::hexfloat << arguments[i];
    ASSERT_EQ(Cosine(arguments[i]), ReferenceCosine(i)) << std::hexfloat << arguments[i];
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
