#include <GL/gl.h>
#include <GL/glu.h>

#include "render/scene_arguments.h"
#include "saver/form1.h"

namespace tovarin {

// Loads the perspective projection and makes the whole client area the
// viewport; leaves the projection matrix selected.
void Form1::SetupView(const float& fovy, const float& aspect, const float& zNear, const float& zFar) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Each value widens exactly from 32 to 64 bits.
  gluPerspective(fovy, aspect, zNear, zFar);
  const float width = platform_.ScaleWidth();
  const float height = platform_.ScaleHeight();
  const GLsizei viewportHeight = ViewportPixels(height);
  const GLsizei viewportWidth = ViewportPixels(width);
  const SurfacePoint origin = platform_.ClientOrigin();
  glViewport(origin.x, origin.y, viewportWidth, viewportHeight);
}

// Gives light 0 its ambient, light 1 its diffuse and light 2 its specular
// colour (all three shine from the viewer into the scene) and turns lighting
// and the three lights on.
void Form1::SetupLights() {
  Colour4 ambient{};
  Colour4 diffuse{};
  Colour4 specular{};
  SetColour4(ambient, 0.4f, 0.2f, 0.1f, 0.2f);
  SetColour4(diffuse, 0.3f, 0.3f, 0.3f, 0.0f);
  SetColour4(specular, 0.5f, 0.5f, 0.5f, 0.4f);
  glLightfv(GL_LIGHT0, GL_AMBIENT, &ambient[0]);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, &diffuse[0]);
  glLightfv(GL_LIGHT2, GL_SPECULAR, &specular[0]);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glEnable(GL_LIGHT2);
}

// Fills a colour array in the order red, green, blue, alpha; the array's
// type guarantees its four elements.
void Form1::SetColour4(Colour4& colour, float red, float green, float blue, float alpha) {
  colour[0] = red;
  colour[1] = green;
  colour[2] = blue;
  colour[3] = alpha;
}

}  // namespace tovarin
