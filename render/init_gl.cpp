#include <GL/gl.h>

#include "render/glut_shapes.h"
#include "render/pixel_format_request.h"
#include "saver/form1.h"

namespace tovarin {

namespace {

// The message shown when the window cannot get any OpenGL surface at all.
constexpr const char* kNoPixelFormatMessage = "ChoosePixelFormat 失敗！";

}  // namespace

// Makes the window an OpenGL surface with a current context and the base
// state of the whole run; false (after telling the user) when the window can
// have no surface at all.
bool Form1::InitGL() {
  platform_.SetScaleModePixels();
  glutInitDisplayMode(GLUT_DOUBLE);

  const PIXELFORMATDESCRIPTOR pfd = SaverPixelFormatRequest();
  const int pixelFormat = platform_.ChoosePixelFormat(platform_.GetDC(), pfd);
  if (pixelFormat == 0) {
    platform_.MsgBox(kNoPixelFormatMessage);
    return false;
  }
  platform_.SetPixelFormat(platform_.GetDC(), pixelFormat, pfd);
  hRC = platform_.wglCreateContext(platform_.GetDC());
  platform_.wglMakeCurrent(platform_.GetDC(), *hRC);

  // Without a context (hRC is 0) the calls below, like every frame's, change
  // nothing.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_FLAT);
  return true;
}

}  // namespace tovarin
