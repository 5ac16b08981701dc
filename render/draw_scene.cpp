#include <GL/freeglut.h>
#include <GL/gl.h>

#include "render/glut_shapes.h"
#include "render/scene_arguments.h"
#include "saver/form1.h"

namespace tovarin {

// Draws one frame of the model from the state (a red wire cube, a green cube
// that the pulse squashes, two orange spheres that grow with it and a
// translucent blue octahedron that spins) and shows it. While nothing of
// the surface can be seen (covered whole, the monitor off), nothing is drawn
// or shown: the pass goes on without its frame.
void Form1::DrawScene() {
  if (!platform_.SurfaceVisible()) return;
  Colour4 colour{};
  float shininess = 0;
  // Without GLUT (no context was current at set-up) the frame draws no
  // shapes, since GLUT would end the process; everything else still runs.
  const bool shapes = GlutShapesReady();

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(NearestFloat(PosX), NearestFloat(PosY), ModelDepth(OffsetZ));
  glRotatef(NearestFloat(AngleY), 0.0f, 1.0f, 0.0f);
  glRotatef(NearestFloat(AngleX), 1.0f, 0.0f, 0.0f);

  // The wire cube, whose edge shrinks with the pulse.
  SetColour4(colour, 0.5f, 0.5f, 0.5f, 0.5f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &colour[0]);
  shininess = 20.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  SetColour4(colour, 1.0f, 0.0f, 0.0f, 1.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, &colour[0]);
  if (shapes) glutWireCube(WireCubeEdge(Pulse));

  // The solid cube, squashed along the model's X axis by the pulse.
  SetColour4(colour, 0.2f, 0.9f, 0.2f, 1.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, &colour[0]);
  SetColour4(colour, 0.0f, 0.0f, 0.0f, 0.0f);
  glMaterialfv(GL_FRONT, GL_SPECULAR, &colour[0]);
  shininess = 128.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  glPushMatrix();
  glScalef(SolidCubeSquash(Pulse), 1.0f, 1.0f);
  if (shapes) glutSolidCube(kSolidCubeEdge);
  glPopMatrix();

  // The two spheres either side of the centre, growing with the pulse; the
  // last move brings the origin back to the model's centre.
  SetColour4(colour, 0.9f, 0.6f, 0.3f, 1.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, &colour[0]);
  SetColour4(colour, 0.7f, 1.0f, 0.2f, 0.5f);
  glMaterialfv(GL_FRONT, GL_SPECULAR, &colour[0]);
  shininess = 10.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  glTranslatef(kSphereOffset, 0.0f, 0.0f);
  if (shapes) glutSolidSphere(SphereRadius(Pulse), kSphereSlices, kSphereStacks);
  glTranslatef(-2.0f * kSphereOffset, 0.0f, 0.0f);
  if (shapes) glutSolidSphere(SphereRadius(Pulse), kSphereSlices, kSphereStacks);
  glTranslatef(kSphereOffset, 0.0f, 0.0f);

  // The translucent octahedron, drawn last over the opaque shapes, enlarged
  // for the rest of the frame and spun on its own.
  glScalef(kOctahedronScale, kOctahedronScale, kOctahedronScale);
  SetColour4(colour, 0.1f, 0.2f, 0.7f, 0.3f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, &colour[0]);
  SetColour4(colour, 0.2f, 0.2f, 1.0f, 1.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &colour[0]);
  shininess = 20.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  glPushMatrix();
  glRotatef(OctahedronSpin(FrameCount), 0.0f, 0.0f, 1.0f);
  if (shapes) glutSolidOctahedron();
  glPopMatrix();

  platform_.SwapBuffers(platform_.GetDC());
}

}  // namespace tovarin
