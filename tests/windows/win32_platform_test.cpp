#include "platform/win32/win32_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/events.h"
#include "platform/win32/instance.h"
#include "platform/win32/screen_layout.h"
// After platform.h, whose PFD_ names <windows.h> would turn into macros.
#include <windows.h>
#include <windowsx.h>
// The backend's pump is PeekMessage, which <windows.h> names PeekMessageW.
#undef PeekMessage

namespace tovarin {
namespace {

// A window message's lParam for a pointer at (x, y) in client pixels.
std::intptr_t PointAt(int x, int y) { return static_cast<std::intptr_t>(MAKELPARAM(x, y)); }

struct MessageCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  std::intptr_t lParam;
  std::optional<WindowEvent::Kind> kind;  // nothing: not an event of the saver
};

// Every key, system keys such as Alt and F10 included, becomes KeyDown; the
// pointer's motion becomes MouseMove; a close becomes Close; clicks, keys
// going up and the rest are not the saver's events.
TEST(WindowMessages, WhichMessagesAreEvents) {
  const MessageCase cases[] = {
      {"a key", WM_KEYDOWN, 'A', 0x001E0001, WindowEvent::Kind::KeyDown},
      {"Shift alone", WM_KEYDOWN, VK_SHIFT, 0x002A0001, WindowEvent::Kind::KeyDown},
      {"Alt alone", WM_SYSKEYDOWN, VK_MENU, 0x20380001, WindowEvent::Kind::KeyDown},
      {"F10", WM_SYSKEYDOWN, VK_F10, 0x00440001, WindowEvent::Kind::KeyDown},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 0x203E0001, WindowEvent::Kind::KeyDown},
      {"pointer", WM_MOUSEMOVE, 0, PointAt(10, 20), WindowEvent::Kind::MouseMove},
      {"close", WM_CLOSE, 0, 0, WindowEvent::Kind::Close},
      {"key up", WM_KEYUP, 'A', 0, std::nullopt},
      {"system key up", WM_SYSKEYUP, VK_MENU, 0, std::nullopt},
      {"character", WM_CHAR, 'a', 0, std::nullopt},
      {"left click", WM_LBUTTONDOWN, MK_LBUTTON, PointAt(10, 20), std::nullopt},
      {"right click", WM_RBUTTONUP, 0, PointAt(10, 20), std::nullopt},
      {"wheel", WM_MOUSEWHEEL, 0, 0, std::nullopt},
      {"paint", WM_PAINT, 0, 0, std::nullopt},
      {"activation", WM_ACTIVATE, WA_INACTIVE, 0, std::nullopt},
  };
  for (const MessageCase& c : cases) {
    const std::optional<WindowEvent> event = EventOfMessage(c.message, c.wParam, c.lParam, 0);
    ASSERT_EQ(event.has_value(), c.kind.has_value()) << c.name;
    if (event) {
      EXPECT_EQ(event->kind, *c.kind) << c.name;
    }
  }
}

// A key event carries the virtual-key code and the Shift, Ctrl and Alt state.
TEST(WindowMessages, KeyDownCarriesKeyAndShift) {
  const std::optional<WindowEvent> event =
      EventOfMessage(WM_KEYDOWN, VK_ESCAPE, 0x00010001, kShiftMask | kAltMask);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->KeyCode, VK_ESCAPE);
  EXPECT_EQ(event->Shift, kShiftMask | kAltMask);
}

struct PointerCase {
  int x;
  int y;
  ScreenPoint windowOnScreen;
  WPARAM buttons;
  float screenX;
  float screenY;
  std::int16_t button;
};

// The pointer's position is in screen pixels: the message's position,
// signed (left of or above the window is negative), plus where the window
// lies on the screen, which is left of or above the primary monitor's corner
// when a monitor lies there. The buttons held are left 1, right 2, middle 4.
TEST(WindowMessages, MouseMoveCarriesScreenPixelsAndButtons) {
  const PointerCase cases[] = {
      {0, 0, {0, 0}, 0, 0, 0, 0},
      {1919, 1079, {0, 0}, MK_LBUTTON, 1919, 1079, 1},
      {-5, -7, {0, 0}, MK_RBUTTON, -5, -7, 2},
      {32767, -32768, {0, 0}, MK_MBUTTON, 32767, -32768, 4},
      {100, 200, {0, 0}, MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT, 100, 200, 7},
      {10, 20, {-1280, 0}, 0, -1270, 20, 0},      // a monitor left of the primary one
      {1300, 20, {-1280, -200}, 0, 20, -180, 0},  // the primary monitor, right of and below it
      {30, 40, {800, 0}, 0, 830, 40, 0},
      {32767, 32767, {2147483647 - 32767, 0}, 0, 2147483647.0f, 32767, 0},  // no overflow
  };
  for (const PointerCase& c : cases) {
    const std::optional<WindowEvent> event =
        EventOfMessage(WM_MOUSEMOVE, c.buttons, PointAt(c.x, c.y), kCtrlMask, c.windowOnScreen);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->X, c.screenX) << c.x << " + " << c.windowOnScreen.x;
    EXPECT_EQ(event->Y, c.screenY) << c.y << " + " << c.windowOnScreen.y;
    EXPECT_EQ(event->Button, c.button) << c.buttons;
    EXPECT_EQ(event->Shift, kCtrlMask);
  }
}

struct LayoutCase {
  const char* name;
  MonitorRect virtualScreen;
  MonitorRect primary;
  MonitorRect client;   // counted from the window's top left corner
  SurfacePoint origin;  // the client area's lower left corner in the window's surface
};

// The window covers the virtual screen; the client area is the primary
// monitor, wherever the other monitors lie, and its origin is counted from
// the surface's lower left corner. Figures that disagree leave the whole
// window as the client area, never an empty one.
TEST(ScreenCover, WindowOverEveryMonitorClientOnThePrimary) {
  const LayoutCase cases[] = {
      {"one monitor", {0, 0, 1024, 768}, {0, 0, 1024, 768}, {0, 0, 1024, 768}, {0, 0}},
      {"second to the right", {0, 0, 1600, 600}, {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0}},
      {"second to the left", {-1280, 0, 2080, 1024}, {0, 0, 800, 600}, {1280, 0, 800, 600}, {1280, 424}},
      {"second above", {0, -1080, 1920, 2160}, {0, 0, 1920, 1080}, {0, 1080, 1920, 1080}, {0, 0}},
      {"second below", {0, 0, 1920, 2160}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 1080}},
      {"primary shorter, second left and above",
       {-1920, -300, 3200, 1380},
       {0, 0, 1280, 720},
       {1920, 300, 1280, 720},
       {1920, 360}},
      {"primary reaching beyond", {0, 0, 800, 600}, {0, 0, 1024, 768}, {0, 0, 800, 600}, {0, 0}},
      {"primary outside", {0, 0, 800, 600}, {900, 0, 800, 600}, {0, 0, 800, 600}, {0, 0}},
      {"no primary", {0, 0, 800, 600}, {0, 0, 0, 0}, {0, 0, 800, 600}, {0, 0}},
  };
  for (const LayoutCase& c : cases) {
    const ScreenCover layout = CoverLayout(c.virtualScreen, c.primary);
    EXPECT_EQ(layout.window.x, c.virtualScreen.x) << c.name;
    EXPECT_EQ(layout.window.y, c.virtualScreen.y) << c.name;
    EXPECT_EQ(layout.window.width, c.virtualScreen.width) << c.name;
    EXPECT_EQ(layout.window.height, c.virtualScreen.height) << c.name;
    EXPECT_EQ(layout.client.x, c.client.x) << c.name;
    EXPECT_EQ(layout.client.y, c.client.y) << c.name;
    EXPECT_EQ(layout.client.width, c.client.width) << c.name;
    EXPECT_EQ(layout.client.height, c.client.height) << c.name;
    const SurfacePoint origin = OriginInScreen(layout.client, layout.window.height);
    EXPECT_EQ(origin.x, c.origin.x) << c.name;
    EXPECT_EQ(origin.y, c.origin.y) << c.name;
  }
}

struct ActivationStep {
  UINT message;
  WPARAM wParam;
  bool lost;
};

struct ForegroundCase {
  const char* name;
  std::vector<ActivationStep> steps;
};

// The foreground, once held, is lost by any of the three activation
// messages with FALSE (WM_ACTIVATE: WA_INACTIVE, minimised or not), as
// Windows' screen-saver library takes them; deactivations before the first
// activation (the window's start) and other messages are no loss.
TEST(ForegroundWatch, LossOnlyAfterTheFirstActivation) {
  const ForegroundCase cases[] = {
      {"start, then lost by WM_ACTIVATEAPP",
       {{WM_NCACTIVATE, TRUE, false},
        {WM_ACTIVATEAPP, TRUE, false},
        {WM_ACTIVATE, WA_ACTIVE, false},
        {WM_ACTIVATEAPP, FALSE, true}}},
      {"lost by WM_NCACTIVATE", {{WM_ACTIVATE, WA_ACTIVE, false}, {WM_NCACTIVATE, FALSE, true}}},
      {"lost by WM_ACTIVATE", {{WM_ACTIVATEAPP, TRUE, false}, {WM_ACTIVATE, WA_INACTIVE, true}}},
      {"lost while minimised",
       {{WM_ACTIVATE, WA_ACTIVE, false}, {WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), true}}},
      {"activated by a click", {{WM_ACTIVATE, WA_CLICKACTIVE, false}, {WM_NCACTIVATE, FALSE, true}}},
      {"deactivations before the first activation",
       {{WM_NCACTIVATE, FALSE, false},
        {WM_ACTIVATE, WA_INACTIVE, false},
        {WM_ACTIVATEAPP, FALSE, false},
        {WM_ACTIVATE, WA_ACTIVE, false},
        {WM_ACTIVATE, WA_INACTIVE, true}}},
      {"other messages",
       {{WM_ACTIVATE, WA_ACTIVE, false},
        {WM_KILLFOCUS, 0, false},
        {WM_SETFOCUS, 0, false},
        {WM_CLOSE, 0, false},
        {WM_MOUSEACTIVATE, 0, false}}},
  };
  for (const ForegroundCase& c : cases) {
    ForegroundWatch watch;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(watch.Lost(c.steps[i].message, c.steps[i].wParam), c.steps[i].lost)
          << c.name << ", step " << i;
    }
  }
}

// The backend's part of the window procedure, without a window: the loss of
// the foreground queues Close and a display change Resize, both left to the
// system's own handling as well; a pointer move is in screen pixels.
TEST(Win32Platform, ActivationAndDisplayChangeBecomeEvents) {
  Win32Platform platform;
  EXPECT_FALSE(platform.HandleMessage(WM_ACTIVATE, WA_INACTIVE, 0));  // before the first activation
  EXPECT_FALSE(platform.PeekMessage());
  EXPECT_FALSE(platform.HandleMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600)));
  EXPECT_FALSE(platform.HandleMessage(WM_ACTIVATE, WA_ACTIVE, 0));
  EXPECT_FALSE(platform.HandleMessage(WM_ACTIVATEAPP, FALSE, 0));
  const std::optional<WindowEvent> resize = platform.PeekMessage();
  ASSERT_TRUE(resize);
  EXPECT_EQ(resize->kind, WindowEvent::Kind::Resize);
  const std::optional<WindowEvent> close = platform.PeekMessage();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->kind, WindowEvent::Kind::Close);
  EXPECT_FALSE(platform.PeekMessage());
}

// The name of the test's own mutex: unique to this process, so that test runs
// side by side do not meet.
std::wstring TestMutexName() { return L"Local\\Tovarin.Test." + std::to_wstring(GetCurrentProcessId()); }

// The first holder of the name runs; whoever asks while it is held is told
// that a previous instance runs; once the holder has gone, the name is free.
TEST(InstanceMutex, SecondHolderSeesTheFirstAndTheNameIsFreedWithIt) {
  const std::wstring name = TestMutexName();
  {
    InstanceMutex first;
    EXPECT_FALSE(first.PrevInstance(name.c_str()));
    EXPECT_FALSE(first.PrevInstance(name.c_str()));  // the answer stays
    InstanceMutex second;
    EXPECT_TRUE(second.PrevInstance(name.c_str()));
  }
  InstanceMutex later;
  EXPECT_FALSE(later.PrevInstance(name.c_str()));
}

// A name that another kind of object holds cannot be a mutex of ours: the
// saver then runs, as nothing shows that another instance does.
TEST(InstanceMutex, NameHeldByAnotherKindOfObject) {
  const std::wstring name = TestMutexName() + L".event";
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  InstanceMutex mutex;
  EXPECT_FALSE(mutex.PrevInstance(name.c_str()));
  CloseHandle(event);
}

}  // namespace
}  // namespace tovarin
