// A real OpenGL context for the render tests: a hidden 1024 x 768 window
// with a double-buffered RGB surface and a depth buffer, made by the test
// itself (the fake platform only records the context calls), and a fresh
// context for every test so that each starts from OpenGL's initial state.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "saver/form1.h"

namespace tovarin {

// One read-back colour buffer, bottom row first as OpenGL stores it.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // The red, green and blue bytes of the pixel at (x, y), y counted upwards.
  std::array<int, 3> At(int x, int y) const;
};

// A state of the model that a frame is drawn from, named for the test's trace.
struct StateCase {
  const char* what;
  double PosX, PosY, OffsetZ, AngleX, AngleY;
  std::int32_t FrameCount;
  float Pulse;
};

// Puts the drawn fields of a state case into the window.
inline void ApplyState(Form1& form, const StateCase& c) {
  form.PosX = c.PosX;
  form.PosY = c.PosY;
  form.OffsetZ = c.OffsetZ;
  form.AngleX = c.AngleX;
  form.AngleY = c.AngleY;
  form.FrameCount = c.FrameCount;
  form.Pulse = c.Pulse;
}

// Reads the whole back buffer of the current context.
Frame ReadBackBuffer();

// Makes the fake read the back buffer into `frame` when the saver swaps it,
// before anything else can touch it (the fake does no real swap).
void CaptureAtSwap(FakePlatform& fake, Frame& frame);

// A test with its own current context on the test window, and a fake
// platform that answers for a 1024 x 768 surface.
class GlContextTest : public ::testing::Test {
 protected:
  // Makes a fresh context current; fails the test when no window or context
  // with the surface the saver needs can be had.
  void SetUp() override;
  // Releases and deletes this test's context.
  void TearDown() override;

  FakePlatform fake;
  int drawableWidth = 0;
  int drawableHeight = 0;

 private:
  void* context_ = nullptr;
};

}  // namespace tovarin
