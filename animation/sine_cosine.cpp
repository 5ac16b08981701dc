#include "animation/sine_cosine.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

namespace tovarin {

namespace {

// A value as the unevaluated sum hi + lo of two doubles, |lo| <= ulp(hi) / 2.
struct Double2 {
  double hi;
  double lo;
};

// a + b exactly, for |a| >= |b| (Dekker).
Double2 FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a + b exactly, for any a and b (Knuth).
Double2 TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a split into two halves of 26 bits each, hi + lo = a exactly (Veltkamp).
Double2 Split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// a * b exactly, without a fused multiply-add (Dekker).
Double2 TwoProduct(double a, double b) {
  const double p = a * b;
  const Double2 x = Split(a);
  const Double2 y = Split(b);
  const double err = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {p, err};
}

// The sum of two double-double values.
Double2 Add(Double2 a, Double2 b) {
  const Double2 s = TwoSum(a.hi, b.hi);
  return FastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

// The product of two double-double values.
Double2 Multiply(Double2 a, Double2 b) {
  const Double2 p = TwoProduct(a.hi, b.hi);
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// Pi / 2 as five pieces of at most 33 significant bits each (their sum is
// pi / 2 to within 2^-174), so that n times a piece is exact for |n| < 2^20.
constexpr double kHalfPi[] = {0x1.921fb544p+0, 0x1.0b4611a6p-34, 0x1.3198a2ep-69, 0x1.b839a252p-104,
                              0x1.27044533p-142};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
// Below this the argument is reduced exactly; see the header.
constexpr double kExactReductionLimit = 0x1p20;

// (-1)^k / (2k + 1)!, k = 0 to 14: the Taylor series of sin r / r in r^2.
constexpr Double2 kSineTerms[] = {
    {0x1p+0, 0.0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};

// (-1)^k / (2k)!, k = 0 to 15: the Taylor series of cos r in r^2.
constexpr Double2 kCosineTerms[] = {
    {0x1p+0, 0.0},
    {-0x1p-1, 0.0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {-0x1.3932c5047d60ep-108, -0x1.832b7b530a627p-162},
};

// The polynomial sum of terms[k] * r2^k, by Horner's rule from the last term.
template <std::size_t N>
Double2 Series(const Double2 (&terms)[N], Double2 r2) {
  Double2 sum = terms[N - 1];
  for (std::size_t k = N - 1; k-- > 0;) sum = Add(Multiply(sum, r2), terms[k]);
  return sum;
}

// A non-negative argument as x = n pi/2 + r, |r| <= pi/4 (a hair more at the
// ends of a quadrant), with r carried as a double-double; n modulo 4.
struct Reduced {
  Double2 r;
  int quadrant;
};

// Reduces 0 <= x < 2^20 exactly, apart from the 2^-174 of the pieces of pi/2.
Reduced Reduce(double x) {
  const double n = std::nearbyint(x * kTwoOverPi);
  Double2 r = TwoSum(x, -(n * kHalfPi[0]));
  for (std::size_t i = 1; i < std::size(kHalfPi); ++i) r = Add(r, Double2{-(n * kHalfPi[i]), 0.0});
  return {r, static_cast<int>(static_cast<std::int64_t>(n) % 4)};
}

// sin r for the reduced argument.
double SineOfReduced(Double2 r) {
  const Double2 sine = Multiply(r, Series(kSineTerms, Multiply(r, r)));
  return sine.hi + sine.lo;
}

// cos r for the reduced argument.
double CosineOfReduced(Double2 r) {
  const Double2 cosine = Series(kCosineTerms, Multiply(r, r));
  return cosine.hi + cosine.lo;
}

// A non-negative finite argument reduced as the header says.
Reduced ReduceMagnitude(double magnitude) {
  if (magnitude >= kExactReductionLimit)
    magnitude = std::fmod(magnitude, kTwoPi);  // exact in every C library
  return Reduce(magnitude);
}

}  // namespace

double Sine(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  const Reduced reduced = ReduceMagnitude(std::fabs(x));
  double value = 0;
  switch (reduced.quadrant) {
    case 0:
      value = SineOfReduced(reduced.r);
      break;
    case 1:
      value = CosineOfReduced(reduced.r);
      break;
    case 2:
      value = -SineOfReduced(reduced.r);
      break;
    default:
      value = -CosineOfReduced(reduced.r);
      break;
  }
  return std::signbit(x) ? -value : value;
}

double Cosine(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  const Reduced reduced = ReduceMagnitude(std::fabs(x));
  switch (reduced.quadrant) {
    case 0:
      return CosineOfReduced(reduced.r);
    case 1:
      return -SineOfReduced(reduced.r);
    case 2:
      return -CosineOfReduced(reduced.r);
    default:
      return SineOfReduced(reduced.r);
  }
}

}  // namespace tovarin
