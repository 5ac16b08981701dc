#include "render/glut_shapes.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <system_error>

namespace tovarin {

namespace {

// Only the program's name: no option of the user's reaches GLUT.
void InitialiseGlut() {
  static char programName[] = "tovarin";
  char* argv[] = {programName, nullptr};
  int argc = 1;
  glutInit(&argc, argv);
}

}  // namespace

bool GlutShapesReady() { return glutGet(GLUT_INIT_STATE) != 0; }

void PrepareGlutShapes(Platform& platform) {
  if (GlutShapesReady()) return;                   // a second glutInit ends the process
  if (glGetString(GL_VERSION) == nullptr) return;  // no context is current
  if (!platform.GlutDisplayOpens()) return;
  InitialiseGlut();
}

// GLUT's display is asked about on this thread, on the platform's own
// connection; only glutInit itself runs on the other one.
GlutSetUp::GlutSetUp(Platform& platform) : platform_(platform) {
  if (!platform_.GlutInitOnOwnThread()) return;
  onOwnThread_ = true;
  if (GlutShapesReady() || !platform_.GlutDisplayOpens()) return;
  try {
    thread_ = std::thread(InitialiseGlut);
  } catch (const std::system_error&) {
    InitialiseGlut();  // no thread to be had: here, then
  }
}

GlutSetUp::~GlutSetUp() { Wait(); }

void GlutSetUp::Wait() {
  if (thread_.joinable()) thread_.join();
}

void GlutSetUp::Finish() {
  Wait();
  if (!onOwnThread_) PrepareGlutShapes(platform_);
}

}  // namespace tovarin
