// The render members' calls, in order and argument by argument, with the
// platform's calls in between: the surface set-up, the view and lights, and
// the frame sequence with its materials and its computed arguments, down to
// the client arrays through which the shapes reach OpenGL.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "render/glut_shapes.h"
#include "saver/form1.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/gl_recorder.h"

namespace tovarin {
namespace {

// The float nearest to a value, widened back to a double. Kept out of line:
// GCC 12's SLP vectoriser drops the rounding when it pairs two such double
// to float to double round trips.
[[gnu::noinline]] double AsFloat(double value) { return static_cast<float>(value); }

GlCall Gl(const char* name, std::vector<double> args = {}) { return GlCall{name, std::move(args)}; }
GlCall On(const std::string& platformRecord) { return GlCall{platformRecord, {}}; }

// Records the GL calls and the fake's calls of one test into one log.
class RenderCallsTest : public GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    Listen(fake);
  }
  void TearDown() override {
    SetGlLog(nullptr);
    GlContextTest::TearDown();
  }
  void Listen(FakePlatform& platform) {
    platform.onCall = [](const std::string& call) { AppendToGlLog(On(call)); };
  }
  void Record() {
    log.clear();
    SetGlLog(&log);
  }
  std::vector<GlCall> log;
};

// The platform calls and the base state, in order: pixels first, GLUT's
// display mode declared double-buffered (noted here where the next platform
// call finds it changed), the device context asked for before each of the
// four surface calls, then blending, the depth test and flat shading.
TEST_F(RenderCallsTest, InitGLSequence) {
  glutInitDisplayMode(0);
  unsigned int lastMode = 0;
  fake.onCall = [&lastMode](const std::string& call) {
    if (GlutInitDisplayMode() != lastMode) {
      lastMode = GlutInitDisplayMode();
      AppendToGlLog(Gl("glutInitDisplayMode", {static_cast<double>(lastMode)}));
    }
    AppendToGlLog(On(call));
  };
  Form1 form(fake);
  Record();
  EXPECT_TRUE(form.InitGL());
  const std::vector<GlCall> expected = {
      On("SetScaleModePixels"),
      Gl("glutInitDisplayMode", {2}),
      On("GetDC"),
      On("ChoosePixelFormat:0x44c"),
      On("GetDC"),
      On("SetPixelFormat:0x44c,1"),
      On("GetDC"),
      On("wglCreateContext:0x44c"),
      On("GetDC"),
      On("wglMakeCurrent:0x44c,0x10"),
      Gl("glEnable", {GL_BLEND}),
      Gl("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
      Gl("glDepthFunc", {GL_LEQUAL}),
      Gl("glEnable", {GL_DEPTH_TEST}),
      Gl("glShadeModel", {GL_FLAT}),
  };
  EXPECT_EQ(log, expected);
}

// Without any surface, only the message follows the failed choice: no
// OpenGL call at all.
TEST_F(RenderCallsTest, InitGLWithoutAnySurfaceMakesNoGlCall) {
  fake.pixelFormat = 0;
  Form1 form(fake);
  Record();
  EXPECT_FALSE(form.InitGL());
  const std::vector<GlCall> expected = {
      On("SetScaleModePixels"),
      On("GetDC"),
      On("ChoosePixelFormat:0x44c"),
      On("MsgBox:ChoosePixelFormat 失敗！"),
  };
  EXPECT_EQ(log, expected);
}

// The view: projection selected and reset, the four values widened exactly
// into gluPerspective (the aspect ratio of 1024 x 768 as the double of the
// float 1.3333334), then the viewport from the surface's width and height.
// The lights: three colours, then lighting and the lights on, in order.
TEST_F(RenderCallsTest, SetupViewAndSetupLightsSequence) {
  Form1 form(fake);
  Record();
  const float fovy = 45;
  const float aspect = static_cast<float>(1024.0 / 768.0);
  const float zNear = 3;
  const float zFar = 40;
  form.SetupView(fovy, aspect, zNear, zFar);
  form.SetupLights();
  const std::vector<GlCall> expected = {
      Gl("glMatrixMode", {GL_PROJECTION}),
      Gl("glLoadIdentity"),
      Gl("gluPerspective", {45, 1.33333337306976318359375, 3, 40}),
      On("ScaleWidth"),
      On("ScaleHeight"),
      Gl("glViewport", {0, 0, 1024, 768}),
      Gl("glLightfv", {GL_LIGHT0, GL_AMBIENT, 0.4f, 0.2f, 0.1f, 0.2f}),
      Gl("glLightfv", {GL_LIGHT1, GL_DIFFUSE, 0.3f, 0.3f, 0.3f, 0.0f}),
      Gl("glLightfv", {GL_LIGHT2, GL_SPECULAR, 0.5f, 0.5f, 0.5f, 0.4f}),
      Gl("glEnable", {GL_LIGHTING}),
      Gl("glEnable", {GL_LIGHT0}),
      Gl("glEnable", {GL_LIGHT1}),
      Gl("glEnable", {GL_LIGHT2}),
  };
  EXPECT_EQ(log, expected);
}

// On a surface larger than the client area (a window over two monitors whose
// client area is the primary one), the viewport is the client area where it
// lies in the surface, and its size is the client area's, not the surface's.
TEST_F(RenderCallsTest, SetupViewPutsTheViewportOnTheClientArea) {
  fake.width = 800;
  fake.height = 600;
  fake.origin = SurfacePoint{800, 424};
  Form1 form(fake);
  Record();
  const float fovy = 45;
  const float aspect = 800.0f / 600.0f;
  const float zNear = 3;
  const float zFar = 40;
  form.SetupView(fovy, aspect, zNear, zFar);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log.back(), Gl("glViewport", {800, 424, 800, 600}));
}

// A change of the drawing area, handed out by a pump, sets the view again
// exactly as the start does for the new client area: the size read, the
// projection reset with the new aspect ratio, the viewport at the new origin
// with the new size; the lights and the motion are left alone.
TEST_F(RenderCallsTest, ResizeSetsTheViewAgainForTheNewClientArea) {
  Form1 form(fake);
  ASSERT_TRUE(form.InitGL());
  fake.PostResize(1920, 1080, SurfacePoint{0, 0});
  fake.PostQueueEmpty();
  fake.PostResize(800, 600, SurfacePoint{800, 424});
  Record();
  form.DoEvents();
  const double wide = static_cast<float>(1920.0 / 1080.0);
  const std::vector<GlCall> first = {
      On("PeekMessage:Resize"),
      On("ScaleWidth"),
      On("ScaleHeight"),
      Gl("glMatrixMode", {GL_PROJECTION}),
      Gl("glLoadIdentity"),
      Gl("gluPerspective", {45, wide, 3, 40}),
      On("ScaleWidth"),
      On("ScaleHeight"),
      Gl("glViewport", {0, 0, 1920, 1080}),
  };
  EXPECT_EQ(log, first);
  Record();
  form.DoEvents();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[5], Gl("gluPerspective", {45, static_cast<float>(800.0 / 600.0), 3, 40}));
  EXPECT_EQ(log.back(), Gl("glViewport", {800, 424, 800, 600}));
}

// One shape as the frame's log sums it up (WithShapesSummed): its primitive,
// how many draws and vertices it took, and its largest coordinate in
// magnitude, which is the size the shape was drawn at.
GlCall Shape(GLenum mode, int draws, int vertices, double extent) {
  return Gl("shape",
            {static_cast<double>(mode), static_cast<double>(draws), static_cast<double>(vertices), extent});
}

// The log with each shape's calls summed up as one Shape: a run that pushes
// the client arrays, turns the vertex and normal arrays on, points them at
// three floats a vertex, draws in one primitive (through 16-bit indices
// where it draws elements) and pops the client arrays again. Any other run
// of calls is kept as it stands, so that a shape that strays shows whole.
std::vector<GlCall> WithShapesSummed(const std::vector<GlCall>& log) {
  const std::vector<GlCall> opening = {
      Gl("glPushClientAttrib", {GL_CLIENT_VERTEX_ARRAY_BIT}),
      Gl("glEnableClientState", {GL_VERTEX_ARRAY}),
      Gl("glEnableClientState", {GL_NORMAL_ARRAY}),
      Gl("glVertexPointer", {3, GL_FLOAT, 0}),
      Gl("glNormalPointer", {GL_FLOAT, 0}),
  };
  std::vector<GlCall> out;
  std::size_t i = 0;
  while (i < log.size()) {
    const bool opens =
        log.size() - i >= opening.size() &&
        std::equal(opening.begin(), opening.end(), log.begin() + static_cast<std::ptrdiff_t>(i));
    std::size_t j = i + opening.size();
    double mode = -1, vertices = 0, extent = 0;
    int draws = 0;
    bool regular = opens;
    for (; regular && j < log.size(); ++j) {
      const GlCall& draw = log[j];
      const bool arrays = draw.name == "glDrawArrays";
      if (!arrays && draw.name != "glDrawElements") break;
      if (!arrays && draw.args[2] != GL_UNSIGNED_SHORT) regular = false;
      if (draws > 0 && draw.args[0] != mode) regular = false;
      mode = draw.args[0];
      vertices += arrays ? draw.args[2] : draw.args[1];
      extent = std::isnan(draw.args[3]) ? draw.args[3] : std::max(extent, draw.args[3]);
      ++draws;
    }
    if (!regular || draws == 0 || j >= log.size() || log[j] != Gl("glPopClientAttrib")) {
      out.push_back(log[i++]);
      continue;
    }
    out.push_back(Shape(static_cast<GLenum>(mode), draws, static_cast<int>(vertices), extent));
    i = j + 1;
  }
  return out;
}

// The frame as it must reach OpenGL for a state, written out call by call
// with each computed argument in its own precision, and each shape summed
// up: its size argument reaches OpenGL rounded once to a float, as the
// coordinates it scales.
std::vector<GlCall> ExpectedFrame(const StateCase& s) {
  const double pulse = s.Pulse;
  const double edge = 1.5 - pulse / 2.0;                     // 64-bit
  const double squash = AsFloat(1.0 - pulse);                // 64-bit, rounded once
  const double radius = (pulse + 0.5) * 0.4;                 // 64-bit
  const float spin = static_cast<float>(s.FrameCount * -5);  // 32-bit integer product
  return {
      Gl("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}),
      Gl("glMatrixMode", {GL_MODELVIEW}),
      Gl("glLoadIdentity"),
      Gl("glTranslatef", {AsFloat(s.PosX), AsFloat(s.PosY), AsFloat(s.OffsetZ - 15.0)}),
      Gl("glRotatef", {AsFloat(s.AngleY), 0, 1, 0}),
      Gl("glRotatef", {AsFloat(s.AngleX), 1, 0, 0}),
      // The wire cube.
      Gl("glMaterialfv", {GL_FRONT_AND_BACK, GL_SPECULAR, 0.5f, 0.5f, 0.5f, 0.5f}),
      Gl("glMaterialfv", {GL_FRONT, GL_SHININESS, 20}),
      Gl("glMaterialfv", {GL_FRONT, GL_AMBIENT_AND_DIFFUSE, 1, 0, 0, 1}),
      Shape(GL_LINE_LOOP, 6, 24, AsFloat(edge) * 0.5),  // one loop a face
      // The solid cube.
      Gl("glMaterialfv", {GL_FRONT, GL_AMBIENT_AND_DIFFUSE, 0.2f, 0.9f, 0.2f, 1}),
      Gl("glMaterialfv", {GL_FRONT, GL_SPECULAR, 0, 0, 0, 0}),
      Gl("glMaterialfv", {GL_FRONT, GL_SHININESS, 128}),
      Gl("glPushMatrix"),
      Gl("glScalef", {squash, 1, 1}),
      Shape(GL_TRIANGLES, 1, 36, AsFloat(0.7) * 0.5),
      Gl("glPopMatrix"),
      // The spheres.
      Gl("glMaterialfv", {GL_FRONT, GL_AMBIENT_AND_DIFFUSE, 0.9f, 0.6f, 0.3f, 1}),
      Gl("glMaterialfv", {GL_FRONT, GL_SPECULAR, 0.7f, 1, 0.2f, 0.5f}),
      Gl("glMaterialfv", {GL_FRONT, GL_SHININESS, 10}),
      Gl("glTranslatef", {0.5f, 0, 0}),
      Shape(GL_TRIANGLE_STRIP, 10, 220, AsFloat(radius)),  // a strip a stack
      Gl("glTranslatef", {-1, 0, 0}),
      Shape(GL_TRIANGLE_STRIP, 10, 220, AsFloat(radius)),  // a strip a stack
      Gl("glTranslatef", {0.5f, 0, 0}),
      // The octahedron.
      Gl("glScalef", {1.5f, 1.5f, 1.5f}),
      Gl("glMaterialfv", {GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, 0.1f, 0.2f, 0.7f, 0.3f}),
      Gl("glMaterialfv", {GL_FRONT_AND_BACK, GL_SPECULAR, 0.2f, 0.2f, 1, 1}),
      Gl("glMaterialfv", {GL_FRONT, GL_SHININESS, 20}),
      Gl("glPushMatrix"),
      Gl("glRotatef", {spin, 0, 0, 1}),
      Shape(GL_TRIANGLES, 1, 24, 1),
      Gl("glPopMatrix"),
      // The swap, and nothing after it.
      On("GetDC"),
      On("SwapBuffers:0x44c"),
  };
}

// Every frame makes exactly the calls of the frame sequence, with the state's
// values rounded where and only where the drawing takes 32-bit floats: the
// first frame's pulse and the fifth frame's depth tell 64 from 32-bit
// arithmetic apart, 7199 frames give the spin -35995, full pulse flattens
// the cube.
TEST_F(RenderCallsTest, DrawSceneSequence) {
  const StateCase cases[] = {
      {"at rest", 0, 0, 0, 0, 0, 0, 0},
      {"first frame", 0.1000000014901161, 0.2000000029802322, 0, 2, 5, 1,
       static_cast<float>(std::fabs(std::cos(0.2)))},
      {"fifth frame", 0.5000000074505806, 1.0000000149011612, std::sin(5 / 20.0) * 10.0, 10, 25, 5,
       static_cast<float>(std::fabs(std::cos(0.6)))},
      {"last frame of the count", -4.05, 4.1, -10, 358, 355, 7199, 1},
      {"turned and moved", 1.25, -2.5, 9.719, 30, 50, 1799, 1},
  };
  Form1 form(fake);
  ASSERT_TRUE(form.InitGL());
  form.SetupView(45, static_cast<float>(1024.0 / 768.0), 3, 40);
  form.SetupLights();
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    ApplyState(form, c);
    Record();
    form.DrawScene();
    SetGlLog(nullptr);
    EXPECT_EQ(WithShapesSummed(log), ExpectedFrame(c));
  }
}

}  // namespace
}  // namespace tovarin
