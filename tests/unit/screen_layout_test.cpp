// Where the model is drawn on a screen of several monitors: the primary
// monitor first, every monitor cut to the screen.
#include "platform/sdl/screen_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovarin {
namespace {

// The primary monitor comes first wherever X lists it; monitors are cut to
// the screen and empty ones dropped; with none left, the screen is one.
TEST(ScreenLayout, PrimaryFirstClippedToTheScreen) {
  struct Case {
    const char* what;
    int width, height;
    std::vector<MonitorRect> monitors;
    int primary;
    std::vector<MonitorRect> expected;
  } cases[] = {
      {"one monitor", 1024, 768, {{0, 0, 1024, 768}}, 0, {{0, 0, 1024, 768}}},
      {"none listed", 1024, 768, {}, -1, {{0, 0, 1024, 768}}},
      {"primary on the right",
       1600,
       600,
       {{0, 0, 800, 600}, {800, 0, 800, 600}},
       1,
       {{800, 0, 800, 600}, {0, 0, 800, 600}}},
      {"no primary: the first",
       1600,
       600,
       {{0, 0, 800, 600}, {800, 0, 800, 600}},
       -1,
       {{0, 0, 800, 600}, {800, 0, 800, 600}}},
      {"three, primary last",
       2400,
       600,
       {{0, 0, 800, 600}, {800, 0, 800, 600}, {1600, 0, 800, 600}},
       2,
       {{1600, 0, 800, 600}, {0, 0, 800, 600}, {800, 0, 800, 600}}},
      {"reaching outside", 1000, 700, {{-100, 600, 800, 600}, {2000, 0, 10, 10}}, 0, {{0, 600, 700, 100}}},
      {"all outside", 640, 480, {{700, 0, 100, 100}}, 0, {{0, 0, 640, 480}}},
  };
  for (const Case& c : cases) {
    const ScreenLayout layout = ArrangeScreenLayout(c.width, c.height, c.monitors, c.primary);
    EXPECT_EQ(layout.width, c.width) << c.what;
    EXPECT_EQ(layout.height, c.height) << c.what;
    ASSERT_EQ(layout.monitors.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(layout.monitors[i].x, c.expected[i].x) << c.what << " " << i;
      EXPECT_EQ(layout.monitors[i].y, c.expected[i].y) << c.what << " " << i;
      EXPECT_EQ(layout.monitors[i].width, c.expected[i].width) << c.what << " " << i;
      EXPECT_EQ(layout.monitors[i].height, c.expected[i].height) << c.what << " " << i;
    }
  }
}

// The viewport's corner is the primary monitor's lower left corner, counted
// from the lower left of a surface over the whole screen: X counts rows from
// the top, OpenGL from the bottom.
TEST(ScreenLayout, PrimaryOriginCountsFromTheBottom) {
  struct Case {
    int width, height;
    MonitorRect primary;
    int x, y;
  } cases[] = {
      {1024, 768, {0, 0, 1024, 768}, 0, 0},
      {1600, 600, {800, 0, 800, 600}, 800, 0},
      {1920, 1800, {0, 0, 1920, 1080}, 0, 720},
      {1920, 1800, {320, 1080, 1280, 720}, 320, 0},
      {2048, 1536, {1024, 300, 1024, 768}, 1024, 468},
  };
  for (const Case& c : cases) {
    const SurfacePoint origin = PrimaryOrigin(ArrangeScreenLayout(c.width, c.height, {c.primary}, 0));
    EXPECT_EQ(origin.x, c.x);
    EXPECT_EQ(origin.y, c.y);
  }
}

}  // namespace
}  // namespace tovarin
