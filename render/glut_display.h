// Whether glutInit can find the display it needs: where it cannot, freeglut
// ends the process inside glutInit, so GLUT is left alone instead. One
// definition per window system: glut_display_x11.cpp, glut_display_win32.cpp.
#pragma once

namespace tovarin {

// True when glutInit will find its display and can go ahead.
bool GlutDisplayOpens();

}  // namespace tovarin
