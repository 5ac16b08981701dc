// The numbers that one frame hands to OpenGL and GLUT, worked out from the
// saver's state in the precisions the drawing relies on: differences and
// products in 64-bit floating point, then rounded once to a 32-bit float
// where OpenGL takes one. Pure functions, so each rule is tested exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tovarin {

// How far the model sits in front of the viewer at OffsetZ = 0.
inline constexpr double kViewingDistance = 15.0;
// The solid cube's edge before the pulse squashes it.
inline constexpr double kSolidCubeEdge = 0.7;
// Where the two spheres sit on the model's X axis, either side of its centre.
inline constexpr float kSphereOffset = 0.5f;
inline constexpr std::int32_t kSphereSlices = 10;
inline constexpr std::int32_t kSphereStacks = 10;
// The octahedron is drawn half as large again on every axis.
inline constexpr float kOctahedronScale = 1.5f;
// Degrees that the octahedron turns per frame about the model's Z axis.
inline constexpr std::int32_t kOctahedronSpinPerFrame = -5;

// The 32-bit float nearest to a 64-bit value. Finite values beyond the float
// range (which the scene never produces) become infinities of their sign, as
// the hardware conversion gives them, instead of an undefined conversion.
inline float NearestFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// The model's depth in eye space: OffsetZ less the viewing distance, taken in
// 64-bit floating point and rounded once.
inline float ModelDepth(double OffsetZ) { return NearestFloat(OffsetZ - kViewingDistance); }

// The wire cube's edge: 1.5 at no pulse, shrinking to 1.0 at full pulse.
inline double WireCubeEdge(float Pulse) { return 1.5 - static_cast<double>(Pulse) / 2.0; }

// The solid cube's scale along the model's X axis: the pulse squashes it flat.
inline float SolidCubeSquash(float Pulse) { return NearestFloat(1.0 - static_cast<double>(Pulse)); }

// Each sphere's radius: 0.2 at no pulse, growing to 0.6 at full pulse.
inline double SphereRadius(float Pulse) { return (static_cast<double>(Pulse) + 0.5) * 0.4; }

// The octahedron's spin in degrees, -5 per frame. The frame counter stays in
// 0 to 7199, where the 32-bit product is exact; the product is formed in 64
// bits so that no counter value can overflow it.
inline float OctahedronSpin(std::int32_t FrameCount) {
  return static_cast<float>(std::int64_t{FrameCount} * kOctahedronSpinPerFrame);
}

// A client-area size in pixels as the 32-bit integer that glViewport takes:
// the nearest integer, ties to even. Sizes outside that range (never a real
// window) clamp to its ends, and a NaN gives 0.
inline std::int32_t ViewportPixels(float size) {
  if (std::isnan(size)) return 0;
  // The default rounding mode rounds to the nearest, ties to even.
  const double rounded = std::nearbyint(static_cast<double>(size));
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (rounded <= kMin) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= kMax) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

}  // namespace tovarin
