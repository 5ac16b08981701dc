// The baseline program's scene (bench/baseline_scene.cpp): its own copy of
// the saver's OpenGL state and frame, for a current context.
#pragma once

#include "saver/saver_state.h"

namespace tovarin::baseline {

// Sets the saver's OpenGL state for the whole run on a surface of this size.
void SetUpScene(int width, int height);

// Whether a frame holds GLUT's shapes: drawn, as wherever GLUT is set up, or
// left out, as the saver leaves them where GLUT's display cannot be had (on
// Wayland), everything else of the frame drawn all the same.
enum class Shapes { Drawn, LeftOut };

// Draws one frame of the model for a state; the caller swaps the buffers.
void DrawFrame(const SaverState& s, Shapes shapes = Shapes::Drawn);

}  // namespace tovarin::baseline
