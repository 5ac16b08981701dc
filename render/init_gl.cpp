#include <GL/freeglut.h>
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
  // Where the platform lets it, GLUT is set up on a thread of its own from
  // here on, beside the surface's set-up below.
  GlutSetUp glut(platform_);

  const PIXELFORMATDESCRIPTOR pfd = SaverPixelFormatRequest();
  const int pixelFormat = platform_.ChoosePixelFormat(platform_.GetDC(), pfd);
  if (pixelFormat == 0) {
    glut.Wait();
    platform_.MsgBox(kNoPixelFormatMessage);
    return false;
  }
  platform_.SetPixelFormat(platform_.GetDC(), pixelFormat, pfd);
  hRC = platform_.wglCreateContext(platform_.GetDC());
  platform_.wglMakeCurrent(platform_.GetDC(), *hRC);

  // GLUT is ready from here on where it can be. Set up here, it stays
  // uninitialised without a context (hRC is 0), and the frames draw no
  // shapes; set up on its own thread, it was readied while the context was
  // being made, and its shapes then draw nothing. The GL calls below change
  // nothing without a context either.
  glut.Finish();

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_FLAT);
  return true;
}

}  // namespace tovarin
