// GLUT's ready-made shapes without a GLUT window of our own. freeglut draws
// them only after glutInit, and both glutInit (when it cannot open the
// display) and a shape drawn before it end the process by themselves, so
// GLUT is initialised only where that cannot happen, and the shapes are only
// drawn once it has been.
#pragma once

#include <thread>

#include "platform/platform.h"

namespace tovarin {

// Initialises GLUT once, with an argument list of our own that holds only
// the program's name, provided that an OpenGL context is current and the
// platform says that GLUT's display opens; otherwise leaves GLUT alone.
void PrepareGlutShapes(Platform& platform);

// True once GLUT has been initialised, so that its shapes may be drawn.
bool GlutShapesReady();

// GLUT's set-up for the length of InitGL. Where the platform lets glutInit
// run on a thread of its own, it starts there at once, provided that GLUT's
// display opens, and goes on beside the choice of the pixel format and the
// context's creation and binding; otherwise GLUT is readied by Finish, with
// the context current, as PrepareGlutShapes does. Nothing else touches GLUT
// while its thread runs.
class GlutSetUp {
 public:
  explicit GlutSetUp(Platform& platform);
  // Waits for a thread that is still running.
  ~GlutSetUp();
  GlutSetUp(const GlutSetUp&) = delete;
  GlutSetUp& operator=(const GlutSetUp&) = delete;

  // Waits for GLUT's thread, if one runs; GLUT is then as that thread left
  // it. Called before anything else that could touch GLUT or the process's
  // environment (a message box).
  void Wait();
  // Waits for GLUT's thread, or, where none was started, readies GLUT here
  // as PrepareGlutShapes does. GLUT is ready afterwards where it can be.
  void Finish();

 private:
  Platform& platform_;
  std::thread thread_;
  bool onOwnThread_ = false;  // whether the platform lets GLUT be set up beside the surface
};

}  // namespace tovarin
