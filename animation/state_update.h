// The animation's rules as pure functions of SaverState and the random
// source: the set-up of the motion and one pass of the state update. The loop
// (Form1::RunAnimation) calls them once per frame; the tests call them pass
// by pass, without a window.
#pragma once

#include <cstdint>

#include "animation/random_source.h"
#include "saver/saver_state.h"

namespace tovarin {

// The projection that the loop sets once: field of view in degrees, near and
// far planes in scene units.
inline constexpr float kFieldOfView = 45.0f;
inline constexpr float kNearPlane = 3.0f;
inline constexpr float kFarPlane = 40.0f;

// The velocities the model starts with, in scene units per frame.
inline constexpr float kStartVelX = 0.1f;
inline constexpr float kStartVelY = 0.2f;

// The invisible walls, the same on both axes.
inline constexpr double kWallLow = -4.0;
inline constexpr double kWallHigh = 4.0;
// A new velocity is r * spread + offset (left and bottom walls) or
// r * (-spread) + offset (right and top walls).
inline constexpr double kSpread = 0.2;
inline constexpr double kOffsetX = 0.05;
inline constexpr double kOffsetY = 0.02;

// The tumbling: degrees per pass about X and about Y, and a whole turn.
inline constexpr double kAngleStepX = 2.0;
inline constexpr double kAngleStepY = 5.0;
inline constexpr std::int32_t kAngleModulus = 360;

// The bobbing: sin(FrameCount / divisor) * amplitude.
inline constexpr double kBobDivisor = 20.0;
inline constexpr double kBobAmplitude = 10.0;
// FrameCount counts frames modulo this.
inline constexpr std::int32_t kFrameModulus = 7200;
// The pulse: |cos(((FrameCount + 1) mod modulus) / divisor)|.
inline constexpr std::int32_t kPulseModulus = 1800;
inline constexpr double kPulseDivisor = 10.0;

// The aspect ratio of the projection: width / height in 64-bit floating
// point, rounded to the nearest 32-bit float. A client area without a
// positive, finite height (which the maximised window never has) gives 1;
// a quotient beyond the float range gives the largest float of its sign.
float AspectRatio(float width, float height);

// Gives the model its starting velocities; every other field is left as it is.
void StartMotion(SaverState& state);

// Advances the animated fields by one pass: the X step and bounce, the Y
// step and bounce, the two rotations, the bobbing, the frame counter and the
// pulse, in that order. Draws a number from `random` only for a bounce, the
// X bounce's before the Y bounce's. Allocates nothing.
void AdvancePass(SaverState& state, RandomSource& random);

// A value rounded to the nearest 32-bit integer, ties to even. Values beyond
// the 32-bit range give its ends and NaN gives 0, so no input is undefined.
std::int32_t RoundToInt32(double value);

}  // namespace tovarin
