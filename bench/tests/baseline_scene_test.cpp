// The benchmarks' baseline program draws its own copy of the saver's scene.
// These tests hold the copy to the saver: the same OpenGL, GLU and GLUT calls,
// argument by argument, for the set-up and for frames along a real run, so
// that a change to either shows here before it skews a benchmark figure.
#include "bench/baseline_scene.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "animation/random_source.h"
#include "animation/state_update.h"
#include "saver/form1.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/gl_recorder.h"

namespace tovarin {
namespace {

// Records the OpenGL calls of one stretch of drawing.
class BaselineSceneTest : public GlContextTest {
 protected:
  void TearDown() override {
    SetGlLog(nullptr);
    GlContextTest::TearDown();
  }
  template <typename Draw>
  std::vector<GlCall> Calls(Draw draw) {
    std::vector<GlCall> log;
    SetGlLog(&log);
    draw();
    SetGlLog(nullptr);
    return log;
  }
};

// The GLUT start-up call is made once a process, at different moments in the
// two programs (the saver inside InitGL, the baseline before its set-up), and
// it sets up no drawing state: the comparison leaves it out.
std::vector<GlCall> WithoutGlutInit(std::vector<GlCall> calls) {
  std::erase_if(calls, [](const GlCall& call) { return call.name == "glutInit"; });
  return calls;
}

// The state the saver sets for the whole run (surface, projection, lights) is
// the state the baseline sets, call for call.
TEST_F(BaselineSceneTest, SetUpMakesTheSaversCalls) {
  Form1 form(fake);
  const std::vector<GlCall> saver = WithoutGlutInit(Calls([&] {
    ASSERT_TRUE(form.InitGL());
    form.SetupView(kFieldOfView, AspectRatio(fake.width, fake.height), kNearPlane, kFarPlane);
    form.SetupLights();
  }));
  const std::vector<GlCall> baseline =
      WithoutGlutInit(Calls([&] { baseline::SetUpScene(drawableWidth, drawableHeight); }));
  ASSERT_FALSE(saver.empty());
  EXPECT_EQ(baseline, saver);
}

// Frames along one run of the real motion: the first passes, the first
// bounces off the walls, the pulse's wrap at 1800 frames and the frame
// counter's at 7200. Each frame of the baseline makes exactly the calls of
// the saver's DrawScene for the same state, the swap apart.
TEST_F(BaselineSceneTest, FramesMakeTheSaversCalls) {
  Form1 form(fake);
  ASSERT_TRUE(form.InitGL());
  const std::set<int> compared = {1, 2, 3, 20, 41, 42, 80, 160, 1799, 1800, 1801, 4000, 7199, 7200, 7201};
  SaverState state;
  Pcg32Source random;
  StartMotion(state);
  for (int pass = 1; pass <= *compared.rbegin(); ++pass) {
    AdvancePass(state, random);
    if (!compared.contains(pass)) continue;
    SCOPED_TRACE("pass " + std::to_string(pass));
    ApplyState(form, {"", state.PosX, state.PosY, state.OffsetZ, state.AngleX, state.AngleY, state.FrameCount,
                      state.Pulse});
    const std::vector<GlCall> saver = Calls([&] { form.DrawScene(); });
    const std::vector<GlCall> baseline = Calls([&] { baseline::DrawFrame(state); });
    ASSERT_FALSE(saver.empty());
    EXPECT_EQ(baseline, saver);
  }
}

#if !TOVARIN_SHAPES_EVERYWHERE
// Where the saver cannot set GLUT up (on Wayland, GLUT's display being an X
// one), its frames leave out GLUT's five shape calls and nothing else; the
// bare programs' frames without the shapes are those frames. (Where the
// shapes are the saver's own, drawn everywhere, no frame leaves them out.)
TEST_F(BaselineSceneTest, FramesWithoutTheShapesLeaveOutTheShapesAlone) {
  Form1 form(fake);
  ASSERT_TRUE(form.InitGL());
  SaverState state;
  Pcg32Source random;
  StartMotion(state);
  for (int pass = 1; pass <= 1800; ++pass) {
    AdvancePass(state, random);
    if (pass != 1 && pass != 1800) continue;
    SCOPED_TRACE("pass " + std::to_string(pass));
    std::vector<GlCall> drawn = Calls([&] { baseline::DrawFrame(state, baseline::Shapes::Drawn); });
    const std::vector<GlCall> leftOut = Calls([&] { baseline::DrawFrame(state, baseline::Shapes::LeftOut); });
    const std::size_t shapes = std::erase_if(drawn, [](const GlCall& call) {
      return call.name == "glutWireCube" || call.name == "glutSolidCube" || call.name == "glutSolidSphere" ||
             call.name == "glutSolidOctahedron";
    });
    EXPECT_EQ(shapes, 5u);
    ASSERT_FALSE(leftOut.empty());
    EXPECT_EQ(leftOut, drawn);
  }
}
#endif

}  // namespace
}  // namespace tovarin
