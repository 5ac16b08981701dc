// The pointer rule of the saver window, as pure functions: where the pointer
// was first seen, and whether a later position is still close enough to it.
#pragma once

#include <cstdint>

namespace tovarin {

// How far the pointer may go from where it was first seen, along either
// axis, in pixels; one pixel more ends the saver.
inline constexpr std::int16_t kPointerSlack = 30;

// A pointer coordinate rounded to the nearest integer, ties to even, as a
// 16-bit value. Positions beyond the 16-bit range clamp to its ends; a NaN
// gives 0, which leaves the reference point unrecorded.
std::int16_t PointerToInt16(float coordinate);

// True while (X, Y) lies inside the square of kPointerSlack pixels on each
// side of the reference point, bounds included; each bound is a 16-bit value
// (clamped at the ends of the range) compared as a 32-bit float with the
// coordinate as received. A NaN coordinate is outside.
bool PointerStays(std::int16_t MouseX0, std::int16_t MouseY0, float X, float Y);

}  // namespace tovarin
