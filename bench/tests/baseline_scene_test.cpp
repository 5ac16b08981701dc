// The benchmarks' baseline program draws its own copy of the saver's scene.
// These tests hold the copy to the saver: the same OpenGL and GLU calls,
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

// The state the saver sets for the whole run (surface, projection, lights) is
// the state the baseline sets, call for call.
TEST_F(BaselineSceneTest, SetUpMakesTheSaversCalls) {
  Form1 form(fake);
  const std::vector<GlCall> saver = Calls([&] {
    ASSERT_TRUE(form.InitGL());
    form.SetupView(kFieldOfView, AspectRatio(fake.width, fake.height), kNearPlane, kFarPlane);
    form.SetupLights();
  });
  const std::vector<GlCall> baseline = Calls([&] { baseline::SetUpScene(drawableWidth, drawableHeight); });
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

}  // namespace
}  // namespace tovarin
