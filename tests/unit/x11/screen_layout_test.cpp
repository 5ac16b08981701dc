// Where the model is drawn on a screen of several monitors (the primary
// monitor first, every monitor cut to the screen), and how the saver follows
// a change of the screen or of its host window.
#include "platform/x11/screen_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/screen_watch.h"

// X's events, after GoogleTest, whose names X's macros would hit.
#include <X11/X.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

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

// After a change of the screen the saver is told of a new client area only
// when the primary monitor's size or its place in the window is another: a
// screen that grows or shrinks, monitors set with another primary, the
// primary one deleted; not monitors added or removed beside a primary that
// stays, nor a screen that grows beside it. A screen that grows below the
// primary moves its corner as counted from the bottom: that is a change.
TEST(ScreenLayout, ClientAreaFollowsThePrimaryMonitor) {
  struct Layout {
    int width, height;
    std::vector<MonitorRect> monitors;
    int primary;
  };
  struct Case {
    const char* what;
    Layout before, after;
    ClientArea area;  // the client area after the change
    bool changed;
  } cases[] = {
      {"the screen grows",
       {640, 480, {{0, 0, 640, 480}}, 0},
       {1920, 1080, {{0, 0, 1920, 1080}}, 0},
       {1920, 1080, {0, 0}},
       true},
      {"the screen shrinks",
       {1920, 1080, {{0, 0, 1920, 1080}}, 0},
       {640, 480, {{0, 0, 640, 480}}, 0},
       {640, 480, {0, 0}},
       true},
      {"nothing listed either time", {1024, 768, {}, -1}, {1024, 768, {}, -1}, {1024, 768, {0, 0}}, false},
      // As RandR lists monitors set by hand beside the output's own one.
      {"two set, the right one primary",
       {1920, 1080, {{0, 0, 1920, 1080}}, -1},
       {1920, 1080, {{0, 0, 960, 1080}, {960, 0, 960, 1080}, {0, 0, 1920, 1080}}, 1},
       {960, 1080, {960, 0}},
       true},
      {"the primary moves to the left",
       {1920, 1080, {{0, 0, 960, 1080}, {960, 0, 960, 1080}}, 1},
       {1920, 1080, {{0, 0, 960, 1080}, {960, 0, 960, 1080}}, 0},
       {960, 1080, {0, 0}},
       true},
      {"a monitor beside the primary removed",
       {1920, 1080, {{0, 0, 960, 1080}, {960, 0, 960, 1080}, {0, 0, 1920, 1080}}, 0},
       {1920, 1080, {{0, 0, 960, 1080}, {0, 0, 1920, 1080}}, 0},
       {960, 1080, {0, 0}},
       false},
      {"the primary deleted: the output's own monitor",
       {1920, 1080, {{0, 540, 960, 540}, {0, 0, 1920, 1080}}, 0},
       {1920, 1080, {{0, 0, 1920, 1080}}, -1},
       {1920, 1080, {0, 0}},
       true},
      {"the screen grows below a primary at its top",
       {1920, 1080, {{0, 0, 1920, 1080}}, 0},
       {1920, 1800, {{0, 0, 1920, 1080}, {320, 1080, 1280, 720}}, 0},
       {1920, 1080, {0, 720}},
       true},
      {"the screen grows beside a primary at its left",
       {1920, 1080, {{0, 0, 1920, 1080}}, 0},
       {3200, 1080, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, 0},
       {1920, 1080, {0, 0}},
       false},
  };
  for (const Case& c : cases) {
    const ClientArea before = PrimaryClientArea(
        ArrangeScreenLayout(c.before.width, c.before.height, c.before.monitors, c.before.primary));
    const ClientArea after = PrimaryClientArea(
        ArrangeScreenLayout(c.after.width, c.after.height, c.after.monitors, c.after.primary));
    EXPECT_EQ(after.width, c.area.width) << c.what;
    EXPECT_EQ(after.height, c.area.height) << c.what;
    EXPECT_EQ(after.origin.x, c.area.origin.x) << c.what;
    EXPECT_EQ(after.origin.y, c.area.origin.y) << c.what;
    EXPECT_EQ(after != before, c.changed) << c.what;
  }
}

// The events that tell of a change of the screen are the screen's own:
// RandR's screen change and the root window's ConfigureNotify, of the
// watched root only; a child of the root configured (as the root's
// substructure events tell), another screen's root, or an event of another
// kind tell nothing. Without a watch nothing counts.
TEST(ScreenWatch, NoticesOnlyTheWatchedScreensChanges) {
  constexpr unsigned long kRoot = 0x1e5;
  constexpr int kRandr = 89;
  const ScreenWatch watch{0, kRoot, kRandr};
  struct Case {
    const char* what;
    int type;
    unsigned long window;  // the window the event is about
    bool change;
  } cases[] = {
      {"the root configured (a new size, a monitor set)", ConfigureNotify, kRoot, true},
      {"RandR's screen change", kRandr + RRScreenChangeNotify, kRoot, true},
      {"a window on the root configured", ConfigureNotify, 0x400001, false},
      {"another screen's root", kRandr + RRScreenChangeNotify, 0x2e5, false},
      {"RandR's output change", kRandr + RRNotify, kRoot, false},
      {"a property of the root", PropertyNotify, kRoot, false},
  };
  for (const Case& c : cases) {
    XEvent event{};
    event.type = c.type;
    if (c.type == ConfigureNotify) {
      event.xconfigure.event = kRoot;
      event.xconfigure.window = c.window;
    } else {
      event.xany.window = c.window;
    }
    EXPECT_EQ(NoteScreenChange(watch, event), c.change) << c.what;
    EXPECT_FALSE(NoteScreenChange(ScreenWatch{}, event)) << c.what;
  }
}

// A ConfigureNotify of the host's window tells its size, whether it was
// resized or only moved; one of another window, or another event, nothing.
TEST(ScreenWatch, HostWindowsSizeFromItsConfigureNotify) {
  constexpr unsigned long kHost = 0x2a00007;
  XEvent event{};
  event.type = ConfigureNotify;
  event.xconfigure.window = kHost;
  event.xconfigure.x = 40;
  event.xconfigure.y = 30;
  event.xconfigure.width = 1600;
  event.xconfigure.height = 900;
  const std::optional<ClientArea> area = HostWindowConfigured(event, kHost);
  ASSERT_TRUE(area);
  EXPECT_EQ(area->width, 1600);
  EXPECT_EQ(area->height, 900);
  EXPECT_EQ(area->origin.x, 0) << "the whole window is the client area";
  EXPECT_EQ(area->origin.y, 0);
  EXPECT_FALSE(HostWindowConfigured(event, kHost + 1));
  event.type = MapNotify;
  EXPECT_FALSE(HostWindowConfigured(event, kHost));
}

}  // namespace
}  // namespace tovarin
