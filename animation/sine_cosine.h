// Sine and cosine of 64-bit floats in radians, computed by the program itself
// from IEEE additions and multiplications alone, so that every build (glibc
// on Linux, the Windows C runtime) gives the same bits for the same argument:
// the C libraries' sin and cos differ in their last bit on some arguments.
//
// Up to 2^20 radians the value is carried to about 100 bits before its one
// final rounding, so the result is the correctly rounded double but for a
// true value within about 2^-100 of the midpoint between two doubles (the
// tests check every argument the animation uses, and a sample of others,
// against a 113-bit reference). Beyond 2^20 radians the argument is first
// reduced by the double nearest to 2 pi: the result stays in [-1, 1] and the
// same everywhere, but is not accurate. Infinities and NaN give NaN.
#pragma once

namespace tovarin {

// The sine of x radians.
double Sine(double x);

// The cosine of x radians.
double Cosine(double x);

}  // namespace tovarin
