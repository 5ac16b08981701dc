#include "render/glut_shapes.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace tovarin {

namespace {

// True when the display that glutInit is about to open (the one DISPLAY
// names) opens and offers GLX, the two checks whose failure ends the process
// inside glutInit.
bool DisplayOpensWithGlx() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool glx = glXQueryExtension(display, nullptr, nullptr) == True;
  XCloseDisplay(display);
  return glx;
}

}  // namespace

bool GlutShapesReady() { return glutGet(GLUT_INIT_STATE) != 0; }

void PrepareGlutShapes() {
  if (GlutShapesReady()) return;                   // a second glutInit ends the process
  if (glGetString(GL_VERSION) == nullptr) return;  // no context is current
  if (!DisplayOpensWithGlx()) return;
  // Only the program's name: no option of the user's reaches GLUT.
  static char programName[] = "tovarin";
  char* argv[] = {programName, nullptr};
  int argc = 1;
  glutInit(&argc, argv);
}

}  // namespace tovarin
