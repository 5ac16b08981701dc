// The host's window (XSCREENSAVER_WINDOW) in the real backend: the strict
// reading of the variable, the match of a window's visual against the
// saver's request, and, on the X display that the test runs on, what the
// backend learns of a window and how it draws on one that it did not make.
#include "platform/x11/host_window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/x11/display.h"
#include "platform/x11/errors.h"
#include "platform/x11/event_pump.h"
#include "platform/x11/x11_platform.h"
#include "render/pixel_format_request.h"
#include "tests/unit/x11/display_test.h"

// Xlib last: its macros (None, Bool, Status) must not meet the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovarin {
namespace {

struct ParseCase {
  const char* text;
  std::optional<std::uint32_t> id;
};

// Hexadecimal after 0x (either case of x and of the digits) or decimal, the
// whole text and nothing else; no sign, no blank, no zero, at most 32 bits.
TEST(HostWindowId, ReadsOnlyWholeIds) {
  const ParseCase cases[] = {
      {"0x2a00007", 0x2a00007u},
      {"0X2A00007", 0x2a00007u},
      {"0x2A0000f", 0x2a0000fu},
      {"44040199", 44040199u},
      {"1", 1u},
      {"007", 7u},  // leading zeros are decimal, not octal
      {"0x0000000000000001", 1u},
      {"0xffffffff", 0xFFFFFFFFu},
      {"4294967295", 0xFFFFFFFFu},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"0x0", std::nullopt},
      {"000", std::nullopt},
      {"0x", std::nullopt},
      {"x1", std::nullopt},
      {"0x100000000", std::nullopt},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1\n", std::nullopt},
      {"0x1g", std::nullopt},
      {"12a", std::nullopt},
      {"0b101", std::nullopt},
      {"1e5", std::nullopt},
      {"0x-1", std::nullopt},
      {"0x 1", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(ParseHostWindowId(c.text), c.id) << '"' << c.text << '"';
  }
}

// The id stops at the text's end: a NUL inside the view is not an end.
TEST(HostWindowId, StopsAtTheEndOfTheText) {
  EXPECT_EQ(ParseHostWindowId(std::string_view("12\0"
                                               "3",
                                               4)),
            std::nullopt);
  EXPECT_EQ(ParseHostWindowId(std::string_view("123", 2)), 12u);
}

struct MatchCase {
  HostVisual visual;
  HostFormatMatch match;
  const char* what;
};

// A visual with OpenGL and RGBA is taken: exactly when it has what was
// asked for or more, as the closest otherwise; without either, nothing.
TEST(HostVisualMatch, TakesAnyRgbaOpenGlVisual) {
  const MatchCase cases[] = {
      {{true, true, true, 24, 16}, HostFormatMatch::Exact, "as asked"},
      {{true, true, true, 24, 24}, HostFormatMatch::Exact, "a deeper depth buffer"},
      {{true, true, true, 30, 32}, HostFormatMatch::Exact, "more colour bits"},
      {{true, true, false, 24, 16}, HostFormatMatch::Closest, "single-buffered"},
      {{true, true, true, 24, 0}, HostFormatMatch::Closest, "no depth buffer"},
      {{true, true, true, 15, 16}, HostFormatMatch::Closest, "fewer colour bits"},
      {{true, true, true, 24, 15}, HostFormatMatch::Closest, "a shallower depth buffer"},
      {{true, false, true, 24, 16}, HostFormatMatch::NoSurface, "colour-index"},
      {{false, false, false, 0, 0}, HostFormatMatch::NoSurface, "no OpenGL"},
      {{false, true, true, 24, 16}, HostFormatMatch::NoSurface, "no OpenGL, whatever else it says"},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchHostVisual(c.visual, SaverPixelFormatRequest()), c.match) << c.what;
  }
}

// A request for a colour-index surface, or for a single buffer, is met
// accordingly.
TEST(HostVisualMatch, FollowsTheRequest) {
  PIXELFORMATDESCRIPTOR colourIndex = SaverPixelFormatRequest();
  colourIndex.iPixelType = 1;
  EXPECT_EQ(MatchHostVisual({true, true, true, 24, 16}, colourIndex), HostFormatMatch::NoSurface);
  PIXELFORMATDESCRIPTOR single = SaverPixelFormatRequest();
  single.dwFlags &= ~PFD_DOUBLEBUFFER;
  EXPECT_EQ(MatchHostVisual({true, true, false, 24, 16}, single), HostFormatMatch::Exact);
  EXPECT_EQ(MatchHostVisual({true, true, true, 24, 16}, single), HostFormatMatch::Closest);
}

// Counts the X errors that reach the handler of the test.
int errorsSeen = 0;
int CountError(Display* /*display*/, XErrorEvent* /*event*/) {
  ++errorsSeen;
  return 0;
}

// The tests below need an X display with GLX (the test suite runs them on
// one); each has a connection of its own to make windows with.
class HostWindowOnDisplay : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // A window of the test's, mapped or not, with the events it selects.
  Window MakeWindow(int x, int y, unsigned width, unsigned height, bool map, long mask,
                    bool inputOnly = false) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = mask;
    const Window window =
        inputOnly ? XCreateWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, 0, InputOnly,
                                  CopyFromParent, CWEventMask, &attributes)
                  : XCreateWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    if (map) {
      XMapWindow(display_, window);
      XEvent event;
      if (mask & StructureNotifyMask) {
        do {
          XWindowEvent(display_, window, StructureNotifyMask, &event);
        } while (event.type != MapNotify);
      }
    }
    XSync(display_, False);
    return window;
  }

  Display* display_ = nullptr;
};

// A drawable window is told with its size and visual, an input-only one as
// having no pixels, a destroyed one as missing; the X error handler that was
// in place before stays in place, and sees none of the inspection's errors.
TEST_F(HostWindowOnDisplay, InspectionTellsWhatTheWindowIs) {
  const Window drawable = MakeWindow(10, 20, 123, 45, false, 0);
  const Window inputOnly = MakeWindow(0, 0, 30, 40, false, 0, true);
  const Window destroyed = MakeWindow(0, 0, 8, 8, false, 0);
  XDestroyWindow(display_, destroyed);
  XSync(display_, False);
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(display_, drawable, &attributes), 0);

  errorsSeen = 0;
  const auto previous = XSetErrorHandler(CountError);
  const std::optional<HostWindowInfo> a = InspectHostWindow(nullptr, static_cast<std::uint32_t>(drawable));
  const std::optional<HostWindowInfo> b = InspectHostWindow(nullptr, static_cast<std::uint32_t>(inputOnly));
  const std::optional<HostWindowInfo> c = InspectHostWindow(nullptr, static_cast<std::uint32_t>(destroyed));
  const std::optional<HostWindowInfo> d = InspectHostWindow(nullptr, 0x1fffffffu);
  EXPECT_EQ(XSetErrorHandler(previous), CountError);
  EXPECT_EQ(errorsSeen, 0);

  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(a->kind, HostWindowInfo::Kind::Drawable);
  EXPECT_EQ(a->width, 123);
  EXPECT_EQ(a->height, 45);
  EXPECT_EQ(a->visualId, XVisualIDFromVisual(attributes.visual));
  EXPECT_EQ(b->kind, HostWindowInfo::Kind::NoPixels);
  EXPECT_EQ(b->visualId, 0u);
  EXPECT_EQ(c->kind, HostWindowInfo::Kind::Missing);
  EXPECT_EQ(d->kind, HostWindowInfo::Kind::Missing);
}

// A display that cannot be opened gives no answer at all.
TEST_F(HostWindowOnDisplay, NoDisplayNoAnswer) { EXPECT_EQ(InspectHostWindow(":4094", 1), std::nullopt); }

// The screen's default visual carries RGBA OpenGL here; a visual id that
// the display does not have describes nothing.
TEST_F(HostWindowOnDisplay, VisualsAsOpenGlSeesThem) {
  // A connection that OpenGL has used stays open: closing it would unload
  // the driver while it still holds memory.
  static Display* const glDisplay = XOpenDisplay(nullptr);
  ASSERT_NE(glDisplay, nullptr);
  const auto id =
      static_cast<std::uint32_t>(XVisualIDFromVisual(DefaultVisual(glDisplay, DefaultScreen(glDisplay))));
  const HostVisual visual = DescribeHostVisual(glDisplay, id);
  EXPECT_TRUE(visual.openGl);
  EXPECT_TRUE(visual.rgba);
  EXPECT_GE(visual.colourBits, 24);
  const HostVisual none = DescribeHostVisual(glDisplay, 0x7ffffffu);
  EXPECT_FALSE(none.openGl);
  EXPECT_FALSE(none.rgba);
  EXPECT_FALSE(DescribeHostVisual(nullptr, id).openGl);
}

// The saver window is the host's window: its size is the client size, the
// context draws into it, and the backend maps, moves, resizes and selects
// nothing on it; no event is handed to the saver.
TEST_F(HostWindowOnDisplay, DrawsOnTheHostWindowAndLeavesItAlone) {
  const long mask = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask;
  const Window window = MakeWindow(40, 30, 200, 150, true, mask);
  setenv(kHostWindowVariable, std::to_string(window).c_str(), 1);
  char name[] = "tovarin";
  char root[] = "--root";
  char* argv[] = {name, root, nullptr};
  X11Platform platform(2, argv);
  platform.CreateSaverWindow();
  unsetenv(kHostWindowVariable);
  platform.ShowWindow();
  const HDC dc = platform.GetDC();
  const PIXELFORMATDESCRIPTOR pfd = SaverPixelFormatRequest();
  const int format = platform.ChoosePixelFormat(dc, pfd);
  ASSERT_NE(format, 0);
  EXPECT_EQ(platform.ChoosePixelFormat(dc, pfd), format);
  EXPECT_TRUE(platform.SetPixelFormat(dc, format, pfd));
  const HGLRC context = platform.wglCreateContext(dc);
  ASSERT_NE(context, 0u);
  ASSERT_TRUE(platform.wglMakeCurrent(dc, context));
  EXPECT_EQ(platform.ScaleWidth(), 200.0f);
  EXPECT_EQ(platform.ScaleHeight(), 150.0f);

  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(platform.SwapBuffers(dc));
  glFinish();
  XSync(display_, False);
  XImage* image = nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {  // the frame reaches the window
    if (image != nullptr) XDestroyImage(image);
    image = XGetImage(display_, window, 0, 0, 200, 150, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    if ((XGetPixel(image, 199, 149) & 0xFFFFFF) == 0xFF00FF) break;
    usleep(20000);
  }
  EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xFF00FFu);
  EXPECT_EQ(XGetPixel(image, 199, 149) & 0xFFFFFF, 0xFF00FFu);
  XDestroyImage(image);

  // A key sent to the window, and a window manager's close, are the host's.
  XEvent key{};
  key.xkey.type = KeyPress;
  key.xkey.window = window;
  key.xkey.keycode = 38;
  ASSERT_NE(XSendEvent(display_, window, True, KeyPressMask, &key), 0);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  ASSERT_NE(XSendEvent(display_, window, True, NoEventMask, &close), 0);
  XSync(display_, False);
  XSync(platform.XDisplay(), False);
  EXPECT_EQ(platform.PeekMessage(), std::nullopt);

  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(display_, window, &attributes), 0);
  EXPECT_EQ(attributes.all_event_masks, mask) << "no events selected but the test's own";
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(attributes.width, 200);
  EXPECT_EQ(attributes.height, 150);
  Window child = 0;
  int x = 0;
  int y = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  XEvent event;
  EXPECT_FALSE(XCheckWindowEvent(display_, window, StructureNotifyMask, &event)) << "nothing moved or mapped";
  platform.wglMakeCurrent(0, 0);
  platform.wglDeleteContext(context);
}

// A host window destroyed after the pixel format is set, before the context
// is made: the context is still made (from the known visual, asking nothing
// of the window), and binding it ends
// the program with the one line and exit code 1, where the saver would
// otherwise run on with no context, unseen.
TEST_F(HostWindowOnDisplay, WindowGoneBeforeTheContextEndsWithOneLine) {
  // Unmapped, so that it covers no window of the tests that run beside it.
  const Window window = MakeWindow(0, 0, 64, 48, false, 0);
  setenv(kHostWindowVariable, std::to_string(window).c_str(), 1);
  const auto run = [window] {
    char name[] = "tovarin";
    char root[] = "--root";
    char* argv[] = {name, root, nullptr};
    X11Platform platform(2, argv);
    platform.CreateSaverWindow();
    const HDC dc = platform.GetDC();
    const PIXELFORMATDESCRIPTOR pfd = SaverPixelFormatRequest();
    const int format = platform.ChoosePixelFormat(dc, pfd);
    if (format == 0 || !platform.SetPixelFormat(dc, format, pfd)) std::_Exit(3);
    // Another client destroys it; the fixture's connection stays the parent's.
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr) std::_Exit(6);
    XDestroyWindow(other, window);
    XSync(other, False);
    const HGLRC context = platform.wglCreateContext(dc);
    if (context == 0) std::_Exit(4);
    platform.wglMakeCurrent(dc, context);
    std::_Exit(5);  // not reached: the binding found the window gone
  };
  char expected[64];
  std::snprintf(expected, sizeof expected, "tovarin: the host's window 0x%lx is gone", window);
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), expected);
  unsetenv(kHostWindowVariable);
}

// The saver's own connection, its events handed to XCB as it opens, asks
// about a host window that another client destroyed after the window was
// inspected: the first request about it, one that waits for its answer,
// ends the program with the window's one line, never as a lost connection
// (its error is the answer, not an event).
TEST_F(HostWindowOnDisplay, WindowGoneBeforeTheFirstRequestEndsWithOneLine) {
  const Window window = MakeWindow(0, 0, 64, 48, false, 0);
  XDestroyWindow(display_, window);
  XSync(display_, False);
  const auto run = [window] {
    InstallXErrorPath();
    Display* own = OpenXDisplay(nullptr);
    if (own == nullptr) std::_Exit(3);
    TakeEventQueue(own);
    WatchWindowLoss(static_cast<std::uint32_t>(window), WatchedWindow::Host, 0);
    XWindowAttributes attributes;
    XGetWindowAttributes(own, window, &attributes);
    std::_Exit(5);  // not reached: the answer told of the window's loss
  };
  char expected[64];
  std::snprintf(expected, sizeof expected, "^tovarin: the host's window 0x%lx is gone\n$", window);
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), expected);
}

}  // namespace
}  // namespace tovarin
