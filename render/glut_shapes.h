// GLUT's ready-made shapes without a GLUT window of our own. freeglut draws
// them only after glutInit, and both glutInit (when it cannot open the
// display) and a shape drawn before it end the process by themselves, so
// GLUT is initialised only where that cannot happen, and the shapes are only
// drawn once it has been.
#pragma once

#include "platform/platform.h"

namespace tovarin {

// Initialises GLUT once, with an argument list of our own that holds only
// the program's name, provided that an OpenGL context is current and the
// platform says that GLUT's display opens; otherwise leaves GLUT alone.
void PrepareGlutShapes(Platform& platform);

// True once GLUT has been initialised, so that its shapes may be drawn.
bool GlutShapesReady();

}  // namespace tovarin
