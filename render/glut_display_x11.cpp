#include <GL/glx.h>
#include <X11/Xlib.h>

#include "render/glut_display.h"

namespace tovarin {

// The display that glutInit is about to open (the one DISPLAY names) must
// open and offer GLX, the two checks whose failure ends the process inside
// glutInit.
bool GlutDisplayOpens() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool glx = glXQueryExtension(display, nullptr, nullptr) == True;
  XCloseDisplay(display);
  return glx;
}

}  // namespace tovarin
