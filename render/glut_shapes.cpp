#include "render/glut_shapes.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

namespace tovarin {

bool GlutShapesReady() { return glutGet(GLUT_INIT_STATE) != 0; }

void PrepareGlutShapes(Platform& platform) {
  if (GlutShapesReady()) return;                   // a second glutInit ends the process
  if (glGetString(GL_VERSION) == nullptr) return;  // no context is current
  if (!platform.GlutDisplayOpens()) return;
  // Only the program's name: no option of the user's reaches GLUT.
  static char programName[] = "tovarin";
  char* argv[] = {programName, nullptr};
  int argc = 1;
  glutInit(&argc, argv);
}

}  // namespace tovarin
