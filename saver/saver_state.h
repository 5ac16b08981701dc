// SaverState: everything the saver window keeps for its whole life, and the
// only state that the program's procedures share.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace tovarin {

struct SaverState {
  // The window's rendering context from InitGL: empty until InitGL stores
  // it, 0 when creating it failed. Empty and 0 both mean "no context".
  std::optional<HGLRC> hRC;
  double AngleX = 0;   // degrees about X: 0, 2, ..., 358
  double AngleY = 0;   // degrees about Y: 0, 5, ..., 355
  double OffsetZ = 0;  // depth wobble, -10 to 10; drawn at OffsetZ - 15
  double PosX = 0;     // position; a wall at -4 and 4 turns the model back
  double PosY = 0;
  float VelX = 0;  // step added to PosX each frame
  float VelY = 0;
  std::int16_t MouseX0 = 0;  // pointer reference point; (0, 0) = not yet seen
  std::int16_t MouseY0 = 0;
  std::int32_t FrameCount = 0;  // frames modulo 7200
  float Pulse = 0;              // 0 to 1, drives the sizes of the parts
};

}  // namespace tovarin
