// The saver without a rendering context: when creating the context fails,
// InitGL still succeeds with hRC 0 and the saver runs on, drawing nothing.
// This program never makes a context, so GLUT must stay uninitialised:
// initialising it, or drawing its shapes uninitialised, would end the
// process.
#include <GL/freeglut.h>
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

// A failed context leaves hRC 0 (not empty), InitGL true, and GLUT alone.
TEST(NoContext, InitGLStoresTheZeroHandleAndLeavesGlutAlone) {
  ASSERT_EQ(glGetString(GL_VERSION), nullptr);  // no context is current
  FakePlatform fake;
  fake.contextToCreate = 0;
  Form1 form(fake);
  EXPECT_TRUE(form.InitGL());
  ASSERT_TRUE(form.hRC.has_value());
  EXPECT_EQ(*form.hRC, 0u);
  EXPECT_EQ(fake.calls.back(), "wglMakeCurrent:0x44c,0x0");
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_FALSE(GlutShapesReady());
  EXPECT_EQ(glutGet(GLUT_INIT_STATE), 0);
}

// Readying GLUT's shapes with no current context does nothing, even with a
// display to open: the platform is not even asked.
TEST(NoContext, GlutIsNotInitialisedWithoutAContext) {
  FakePlatform fake;
  PrepareGlutShapes(fake);
  PrepareGlutShapes(fake);
  EXPECT_FALSE(GlutShapesReady());
  EXPECT_TRUE(fake.calls.empty());
}

// The view, the lights and frames at every kind of state run to the end
// without a context: each frame still ends with exactly one swap.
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
  EXPECT_FALSE(GlutShapesReady());
}

}  // namespace
}  // namespace tovarin
