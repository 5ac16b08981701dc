#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win32/instance_mutex.h"
#include "platform/win32/window_messages.h"
// After platform.h, whose PFD_ names <windows.h> would turn into macros.
#include <windows.h>
#include <windowsx.h>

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
  WPARAM buttons;
  std::int16_t button;
};

// The pointer's position is in client pixels, signed (left of or above the
// client area is negative), and the buttons held are left 1, right 2,
// middle 4.
TEST(WindowMessages, MouseMoveCarriesClientPixelsAndButtons) {
  const PointerCase cases[] = {
      {0, 0, 0, 0},
      {1919, 1079, MK_LBUTTON, 1},
      {-5, -7, MK_RBUTTON, 2},
      {32767, -32768, MK_MBUTTON, 4},
      {100, 200, MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT, 7},
  };
  for (const PointerCase& c : cases) {
    const std::optional<WindowEvent> event =
        EventOfMessage(WM_MOUSEMOVE, c.buttons, PointAt(c.x, c.y), kCtrlMask);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->X, static_cast<float>(c.x)) << c.x;
    EXPECT_EQ(event->Y, static_cast<float>(c.y)) << c.y;
    EXPECT_EQ(event->Button, c.button) << c.buttons;
    EXPECT_EQ(event->Shift, kCtrlMask);
  }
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
