#include "render/glut_display.h"

namespace tovarin {

// freeglut for Windows opens no display in glutInit (it registers its window
// class and reads the screen's size), so nothing there can end the process.
bool GlutDisplayOpens() { return true; }

}  // namespace tovarin
