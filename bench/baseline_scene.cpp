// The baseline's copy of the saver's scene: the same OpenGL, GLU and GLUT
// calls in the same order, written out here rather than taken from the
// saver, so that the baseline measures the drawing alone. A test holds the
// two to the same calls.
#include "bench/baseline_scene.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include "animation/state_update.h"
#include "render/scene_arguments.h"

namespace tovarin::baseline {

namespace {

// Fills a colour in the order red, green, blue, alpha.
void Fill(float (&colour)[4], float red, float green, float blue, float alpha) {
  colour[0] = red;
  colour[1] = green;
  colour[2] = blue;
  colour[3] = alpha;
}

}  // namespace

// The saver's OpenGL state for the whole run: blending by alpha, a depth test
// that passes on equal depth, flat shading, the perspective and the lights.
void SetUpScene(int width, int height) {
  glutInitDisplayMode(GLUT_DOUBLE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_FLAT);

  const float aspect = tovarin::AspectRatio(static_cast<float>(width), static_cast<float>(height));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(tovarin::kFieldOfView, aspect, tovarin::kNearPlane, tovarin::kFarPlane);
  glViewport(0, 0, width, height);

  float ambient[4];
  float diffuse[4];
  float specular[4];
  Fill(ambient, 0.4f, 0.2f, 0.1f, 0.2f);
  Fill(diffuse, 0.3f, 0.3f, 0.3f, 0.0f);
  Fill(specular, 0.5f, 0.5f, 0.5f, 0.4f);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT2, GL_SPECULAR, specular);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glEnable(GL_LIGHT2);
}

// One frame of the model, call for call as the saver draws it (the caller swaps).
// Without the shapes it makes the saver's calls where GLUT is not set up.
void DrawFrame(const SaverState& s, Shapes shapes) {
  using namespace tovarin;
  const bool drawn = shapes == Shapes::Drawn;
  float colour[4] = {0, 0, 0, 0};
  float shininess = 0;

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(NearestFloat(s.PosX), NearestFloat(s.PosY), ModelDepth(s.OffsetZ));
  glRotatef(NearestFloat(s.AngleY), 0.0f, 1.0f, 0.0f);
  glRotatef(NearestFloat(s.AngleX), 1.0f, 0.0f, 0.0f);

  Fill(colour, 0.5f, 0.5f, 0.5f, 0.5f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
  shininess = 20.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  Fill(colour, 1.0f, 0.0f, 0.0f, 1.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
  if (drawn) glutWireCube(WireCubeEdge(s.Pulse));

  Fill(colour, 0.2f, 0.9f, 0.2f, 1.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
  Fill(colour, 0.0f, 0.0f, 0.0f, 0.0f);
  glMaterialfv(GL_FRONT, GL_SPECULAR, colour);
  shininess = 128.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  glPushMatrix();
  glScalef(SolidCubeSquash(s.Pulse), 1.0f, 1.0f);
  if (drawn) glutSolidCube(kSolidCubeEdge);
  glPopMatrix();

  Fill(colour, 0.9f, 0.6f, 0.3f, 1.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
  Fill(colour, 0.7f, 1.0f, 0.2f, 0.5f);
  glMaterialfv(GL_FRONT, GL_SPECULAR, colour);
  shininess = 10.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  glTranslatef(kSphereOffset, 0.0f, 0.0f);
  if (drawn) glutSolidSphere(SphereRadius(s.Pulse), kSphereSlices, kSphereStacks);
  glTranslatef(-2.0f * kSphereOffset, 0.0f, 0.0f);
  if (drawn) glutSolidSphere(SphereRadius(s.Pulse), kSphereSlices, kSphereStacks);
  glTranslatef(kSphereOffset, 0.0f, 0.0f);

  glScalef(kOctahedronScale, kOctahedronScale, kOctahedronScale);
  Fill(colour, 0.1f, 0.2f, 0.7f, 0.3f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
  Fill(colour, 0.2f, 0.2f, 1.0f, 1.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
  shininess = 20.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  glPushMatrix();
  glRotatef(OctahedronSpin(s.FrameCount), 0.0f, 0.0f, 1.0f);
  if (drawn) glutSolidOctahedron();
  glPopMatrix();
}

}  // namespace tovarin::baseline
