#include "animation/state_update.h"

#include <cmath>
#include <limits>

#include "animation/sine_cosine.h"

namespace tovarin {

namespace {

// One axis: the step, then a new velocity if the position is now at or
// beyond a wall. The position stays where the step left it.
void StepAxis(double& position, float& velocity, double offset, RandomSource& random) {
  position = position + static_cast<double>(velocity);
  if (position <= kWallLow) {
    const double r = static_cast<double>(random.Next());
    velocity = static_cast<float>(r * kSpread + offset);
  } else if (position >= kWallHigh) {
    const double r = static_cast<double>(random.Next());
    velocity = static_cast<float>(r * (-kSpread) + offset);
  }
}

// One rotation: (angle + step) as a whole number of degrees, remainder by a
// whole turn with the sign of the dividend, kept as a 64-bit float.
double StepAngle(double angle, double step) {
  return static_cast<double>(RoundToInt32(angle + step) % kAngleModulus);
}

// (count + 1) remainder modulus, with the sign of the dividend; computed wide,
// so that no count can overflow.
std::int32_t NextModulo(std::int32_t count, std::int32_t modulus) {
  return static_cast<std::int32_t>((std::int64_t{count} + 1) % modulus);
}

}  // namespace

float AspectRatio(float width, float height) {
  if (!(height > 0.0f) || !std::isfinite(height) || !std::isfinite(width)) return 1.0f;
  const double ratio = static_cast<double>(width) / static_cast<double>(height);
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (ratio >= kLargest) return std::numeric_limits<float>::max();
  if (ratio <= -kLargest) return std::numeric_limits<float>::lowest();
  return static_cast<float>(ratio);
}

void StartMotion(SaverState& state) {
  state.VelX = kStartVelX;
  state.VelY = kStartVelY;
}

void AdvancePass(SaverState& state, RandomSource& random) {
  StepAxis(state.PosX, state.VelX, kOffsetX, random);
  StepAxis(state.PosY, state.VelY, kOffsetY, random);
  state.AngleX = StepAngle(state.AngleX, kAngleStepX);
  state.AngleY = StepAngle(state.AngleY, kAngleStepY);
  // The bobbing takes the count from before this pass's increment, the pulse
  // the count after it plus one.
  state.OffsetZ = Sine(static_cast<double>(state.FrameCount) / kBobDivisor) * kBobAmplitude;
  state.FrameCount = NextModulo(state.FrameCount, kFrameModulus);
  const std::int32_t k = NextModulo(state.FrameCount, kPulseModulus);
  state.Pulse = static_cast<float>(std::fabs(Cosine(static_cast<double>(k) / kPulseDivisor)));
}

std::int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return 0;
  // The default rounding mode, which nothing in the program changes, rounds
  // to the nearest, ties to even.
  const double rounded = std::nearbyint(value);
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();   // -2^31, exact
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();  // 2^31 - 1, exact
  if (rounded <= kLow) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= kHigh) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

}  // namespace tovarin
