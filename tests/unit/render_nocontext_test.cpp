// The saver without a rendering context: when creating the context fails,
// InitGL still succeeds with hRC 0 and the saver runs on, drawing nothing.
// This program never makes a context: the shapes, which are drawn wherever
// the frame asks for them, then change nothing and end nothing.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "render/glut_shapes.h"
#include "saver/form1.h"

namespace tovarin {
namespace {

// A failed context leaves hRC 0 (not empty) and InitGL true.
TEST(NoContext, InitGLStoresTheZeroHandle) {
  ASSERT_EQ(glGetString(GL_VERSION), nullptr);  // no context is current
  FakePlatform fake;
  fake.contextToCreate = 0;
  Form1 form(fake);
  EXPECT_TRUE(form.InitGL());
  ASSERT_TRUE(form.hRC.has_value());
  EXPECT_EQ(*form.hRC, 0u);
  EXPECT_EQ(fake.calls.back(), "wglMakeCurrent:0x44c,0x0");
  EXPECT_TRUE(fake.messages.empty());
}

// Each shape, called on its own without a context, returns and leaves no
// context behind.
TEST(NoContext, ShapesReturnWithoutAContext) {
  glutWireCube(1.5);
  glutSolidCube(0.7);
  glutSolidSphere(0.2, 10, 10);
  glutSolidOctahedron();
  EXPECT_EQ(glGetString(GL_VERSION), nullptr);
}

// The view, the lights and frames at every kind of state, shapes included,
// run to the end without a context: each frame still ends with exactly one
// swap.
TEST(NoContext, FramesRunToTheSwapWithoutDrawing) {
  FakePlatform fake;
  fake.contextToCreate = 0;
  Form1 form(fake);
  ASSERT_TRUE(form.InitGL());
  const float fovy = 45, aspect = static_cast<float>(1024.0 / 768.0), zNear = 3, zFar = 40;
  form.SetupView(fovy, aspect, zNear, zFar);
  form.SetupLights();
  struct State {
    double PosX, OffsetZ;
    std::int32_t FrameCount;
    float Pulse;
  };
  const State states[] = {{0, 0, 0, 0}, {0.1, 0, 1, 0.98f}, {4.05, 10, 1799, 1}, {-4, -10, 7199, 0.5f}};
  for (const State& s : states) {
    form.PosX = s.PosX;
    form.OffsetZ = s.OffsetZ;
    form.FrameCount = s.FrameCount;
    form.Pulse = s.Pulse;
    fake.calls.clear();
    form.DrawScene();
    const std::vector<std::string> expected = {"GetDC", "SwapBuffers:0x44c"};
    EXPECT_EQ(fake.calls, expected);
  }
}

}  // namespace
}  // namespace tovarin
