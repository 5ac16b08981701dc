// The Linux backend on the X display that the test runs on (Mesa's software
// OpenGL): the window, the pixel format and contexts, the pump, the signals,
// and the ends without a display.
#include "platform/x11/x11_platform.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/errors.h"
#include "platform/x11/own_window.h"
#include "render/pixel_format_request.h"
#include "tests/unit/x11/display_test.h"

// Xlib and GLX, after GoogleTest, whose names X's macros would hit.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovarin {
namespace {

// The platform for a program started with these arguments.
X11Platform MakePlatform(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return X11Platform(static_cast<int>(argv.size()), argv.data());
}

// The argument text is what follows the program's name, joined by blanks.
TEST(X11Platform, CommandLineJoinsTheArguments) {
  EXPECT_EQ(MakePlatform({"tovarin"}).CommandLine(), "");
  EXPECT_EQ(MakePlatform({"tovarin", "/c"}).CommandLine(), "/c");
  EXPECT_EQ(MakePlatform({"tovarin", "/c", "123"}).CommandLine(), "/c 123");
  EXPECT_EQ(MakePlatform({"tovarin", "", "x"}).CommandLine(), " x");
}

// The saver window's X window, on the platform's own connection.
Window SaverWindow(const X11Platform& platform) { return platform.XWindowId(); }

// True when the window exists on the display (asked with its errors expected).
bool WindowExists(Display* display, Window window) {
  ExpectedXErrors expected(display);
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 && !expected.Failed();
}

// The tests below need an X display with GLX.
class OnDisplay : public DisplayTest {};

// The hidden window covers the whole screen from its origin, without border,
// passes the window manager by (override-redirect), has the scroll-bar grey
// as background, and leaves the desktop free to lock (the server's screen
// saver untouched); the device context never changes.
TEST_F(OnDisplay, SaverWindowIsHiddenFullScreenAndBorderless) {
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  const HDC dc = platform.GetDC();
  EXPECT_NE(dc, 0u);
  platform.CreateSaverWindow();
  EXPECT_STREQ(std::getenv("XMODIFIERS"), "@im=none") << "no X input-method server";
  Display* display = platform.XDisplay();
  ASSERT_NE(display, nullptr);
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
  const Window window = SaverWindow(platform);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(platform.ScaleWidth(), static_cast<float>(DisplayWidth(display, DefaultScreen(display))));
  EXPECT_EQ(platform.ScaleHeight(), static_cast<float>(DisplayHeight(display, DefaultScreen(display))));
  XWindowAttributes attributes;
  ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
  EXPECT_EQ(attributes.map_state, IsUnmapped) << "hidden";
  EXPECT_TRUE(attributes.override_redirect);
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  EXPECT_EQ(attributes.border_width, 0);
  EXPECT_EQ(attributes.width, DisplayWidth(display, DefaultScreen(display)));
  EXPECT_EQ(attributes.height, DisplayHeight(display, DefaultScreen(display)));
  XSetWindowAttributes keep;
  keep.backing_store = NotUseful;
  XChangeWindowAttributes(display, window, CWBackingStore, &keep);
  XMapWindow(display, window);
  XSync(display, False);
  XClearWindow(display, window);
  XSync(display, False);
  XImage* image = XGetImage(display, window, 5, 5, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  XColor colour{};
  colour.pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  XQueryColor(display, attributes.colormap, &colour);
  EXPECT_EQ(colour.red >> 8, 200);
  EXPECT_EQ(colour.green >> 8, 200);
  EXPECT_EQ(colour.blue >> 8, 200);
  XUnmapWindow(display, window);
  XSync(display, False);
  int timeoutAfter = 0;
  XGetScreenSaver(display, &timeoutAfter, &interval, &blanking, &exposures);
  EXPECT_EQ(timeoutAfter, timeout) << "the server's idle timer is left as it was";
  EXPECT_EQ(platform.GetDC(), dc);
}

// SDL's variables in the environment change nothing of the saver's window
// or its signals: SDL is not on the saver's path. Each test runs in a process
// of its own (as CTest runs them), so these variables stay here.
TEST_F(OnDisplay, EnvironmentCannotChangeTheSaversWindow) {
  const char* const hostile[][2] = {
      {"SDL_VIDEO_ALLOW_SCREENSAVER", "0"},
      {"SDL_NO_SIGNAL_HANDLERS", "0"},
      {"SDL_VIDEODRIVER", "dummy"},
      {"SDL_X11_FORCE_OVERRIDE_REDIRECT", "0"},
      {"SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "1"},
      {"SDL_VIDEO_X11_XRANDR", "1"},
  };
  for (const auto& variable : hostile) setenv(variable[0], variable[1], 1);
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  // The saver's own ending actions, set as the platform starts, stay.
  struct sigaction own[2]{};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sigaction(i == 0 ? SIGTERM : SIGINT, nullptr, &own[i]), 0);
  platform.CreateSaverWindow();
  for (int i = 0; i < 2; ++i) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(i == 0 ? SIGTERM : SIGINT, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, own[i].sa_handler) << i;
    EXPECT_NE(action.sa_handler, SIG_IGN) << i;
  }
  XWindowAttributes attributes;
  ASSERT_NE(XGetWindowAttributes(platform.XDisplay(), SaverWindow(platform), &attributes), 0);
  EXPECT_TRUE(attributes.override_redirect);
}

// The signals that end the saver work whatever the parent handed down:
// blocked ones are unblocked, ignored SIGTERM, SIGINT and SIGQUIT get an
// action again (the lock file's removal, then their default end,
// process_start_test.cpp), and an ignored SIGHUP (nohup's) stays ignored. A
// broken pipe (an X server that hung up) is ignored, so that the write fails
// and the display's error path ends the program with its one line. An
// ignored SIGCHLD gets its default back; the job-control stops are ignored.
TEST(X11Platform, EndingSignalsWorkWhateverTheParentHandedDown) {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int handedDown : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGALRM}) {
    sigaddset(&blocked, handedDown);
    std::signal(handedDown, SIG_IGN);
  }
  std::signal(SIGCHLD, SIG_IGN);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, nullptr), 0);
  const X11Platform platform = MakePlatform({"tovarin", "/s"});
  sigset_t now;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &now), 0);
  for (const int unblocked : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGALRM}) {
    EXPECT_FALSE(sigismember(&now, unblocked)) << unblocked;
  }
  // `ends`: the ending action, neither ignored nor the default.
  struct Disposition {
    int signal;
    void (*handler)(int);
    bool ends = false;
  };
  for (const Disposition expected :
       {Disposition{SIGTERM, nullptr, true}, Disposition{SIGINT, nullptr, true},
        Disposition{SIGQUIT, nullptr, true}, Disposition{SIGHUP, SIG_IGN}, Disposition{SIGPIPE, SIG_IGN},
        Disposition{SIGCHLD, SIG_DFL}, Disposition{SIGTSTP, SIG_IGN}, Disposition{SIGTTIN, SIG_IGN},
        Disposition{SIGTTOU, SIG_IGN}}) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(expected.signal, nullptr, &action), 0);
    if (expected.ends) {
      EXPECT_NE(action.sa_handler, SIG_IGN) << expected.signal;
      EXPECT_NE(action.sa_handler, SIG_DFL) << expected.signal;
    } else {
      EXPECT_EQ(action.sa_handler, expected.handler) << expected.signal;
    }
  }
  for (const int reset : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGALRM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
    std::signal(reset, SIG_DFL);
  }
}

// The saver's request gets a double-buffered RGBA surface with at least the
// colour and depth bits asked for; the context draws, and its handle
// releases and deletes once.
TEST_F(OnDisplay, PixelFormatAndContextDraw) {
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  const Window first = SaverWindow(platform);
  const HDC dc = platform.GetDC();
  const PIXELFORMATDESCRIPTOR pfd = SaverPixelFormatRequest();
  EXPECT_EQ(platform.wglCreateContext(dc), 0u) << "no context before a pixel format is set";
  EXPECT_EQ(platform.ChoosePixelFormat(dc + 1, pfd), 0) << "another device context";
  const int format = platform.ChoosePixelFormat(dc, pfd);
  ASSERT_NE(format, 0);
  EXPECT_EQ(platform.ChoosePixelFormat(dc, pfd), format) << "the same answer again";
  EXPECT_FALSE(platform.SetPixelFormat(dc, format + 1, pfd));
  ASSERT_TRUE(platform.SetPixelFormat(dc, format, pfd));

  const HGLRC context = platform.wglCreateContext(dc);
  ASSERT_NE(context, 0u);
  EXPECT_EQ(glXGetCurrentContext(), nullptr) << "creating does not make current";
  ASSERT_TRUE(platform.wglMakeCurrent(dc, context));
  Display* display = platform.XDisplay();
  const Window window = SaverWindow(platform);
  EXPECT_EQ(glXGetCurrentDrawable(), window);
  if (window != first) {
    EXPECT_FALSE(WindowExists(display, first)) << "the OpenGL window replaced the first";
  }
  XWindowAttributes attributes;
  ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
  EXPECT_EQ(attributes.map_state, IsUnmapped) << "still hidden";
  EXPECT_TRUE(attributes.override_redirect);

  GLboolean doubleBuffered = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  EXPECT_EQ(doubleBuffered, GL_TRUE);
  GLboolean rgba = GL_FALSE;
  glGetBooleanv(GL_RGBA_MODE, &rgba);
  EXPECT_EQ(rgba, GL_TRUE);
  GLint red = 0, green = 0, blue = 0, depth = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  EXPECT_GE(red + green + blue, 24);
  EXPECT_GE(depth, 16);

  // Clears to a colour and reads it back from the surface's back buffer.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  unsigned char pixel[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(platform.SwapBuffers(dc));
  EXPECT_FALSE(platform.SwapBuffers(dc + 1));

  EXPECT_EQ(platform.ScaleWidth(), static_cast<float>(DisplayWidth(display, DefaultScreen(display))));
  EXPECT_EQ(platform.ScaleHeight(), static_cast<float>(DisplayHeight(display, DefaultScreen(display))));

  EXPECT_TRUE(platform.wglMakeCurrent(0, 0));
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  EXPECT_TRUE(platform.wglDeleteContext(context));
  EXPECT_FALSE(platform.wglDeleteContext(context)) << "deleted once only";
  EXPECT_FALSE(platform.wglMakeCurrent(dc, context)) << "a deleted context is gone";
  EXPECT_FALSE(platform.wglDeleteContext(0));
}

// Handles are small, nonzero and never reused, also after a delete.
TEST_F(OnDisplay, ContextHandlesAreNeverReused) {
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  ASSERT_NO_FATAL_FAILURE(SetSaverPixelFormat(platform));
  const HDC dc = platform.GetDC();
  const HGLRC first = platform.wglCreateContext(dc);
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(platform.wglDeleteContext(first));
  const HGLRC second = platform.wglCreateContext(dc);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_LT(second, 16u);
  EXPECT_TRUE(platform.wglMakeCurrent(dc, second));
  EXPECT_TRUE(platform.wglDeleteContext(second)) << "deleting the current context releases it";
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
}

// GLUT's display opens only where DISPLAY names a display that opens and
// offers GLX: not when it is unset or names no server, and the test's own
// display does, also once the saver's own connection is open.
TEST_F(OnDisplay, GlutDisplayNeedsAnOpenDisplayWithGlx) {
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  const std::string saved = std::getenv("DISPLAY");
  for (const char* unusable : {static_cast<const char*>(nullptr), ":4095"}) {
    SCOPED_TRACE(unusable ? unusable : "(unset)");
    if (unusable) {
      setenv("DISPLAY", unusable, 1);
    } else {
      unsetenv("DISPLAY");
    }
    EXPECT_FALSE(platform.GlutDisplayOpens());
  }
  setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_TRUE(platform.GlutDisplayOpens());
  platform.CreateSaverWindow();
  EXPECT_TRUE(platform.GlutDisplayOpens());
  setenv("DISPLAY", ":4095", 1);
  EXPECT_FALSE(platform.GlutDisplayOpens()) << "GLUT would open another display than the saver's";
  setenv("DISPLAY", saved.c_str(), 1);
}

// A colour-index request has no format here.
TEST_F(OnDisplay, ColourIndexHasNoFormat) {
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  PIXELFORMATDESCRIPTOR pfd = SaverPixelFormatRequest();
  pfd.iPixelType = 1;  // PFD_TYPE_COLORINDEX
  EXPECT_EQ(platform.ChoosePixelFormat(platform.GetDC(), pfd), 0);
}

// A request that no surface meets exactly (more colour and depth bits than
// any has) still gets the closest format.
TEST_F(OnDisplay, ClosestFormatWhenTheExactOneIsMissing) {
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  PIXELFORMATDESCRIPTOR pfd = SaverPixelFormatRequest();
  pfd.cColorBits = 96;
  pfd.cDepthBits = 64;
  const int format = platform.ChoosePixelFormat(platform.GetDC(), pfd);
  EXPECT_NE(format, 0);
  EXPECT_TRUE(platform.SetPixelFormat(platform.GetDC(), format, pfd));
  const HGLRC context = platform.wglCreateContext(platform.GetDC());
  EXPECT_NE(context, 0u);
  EXPECT_TRUE(platform.wglMakeCurrent(platform.GetDC(), context));
  GLint depth = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  EXPECT_GT(depth, 0);
}

// Sends an event to the saver's window from another client, as a window
// manager or a tool would, and waits until the server has handled it.
void SendToSaver(Display* other, X11Platform& platform, XEvent event, long mask) {
  event.xany.window = SaverWindow(platform);
  ASSERT_NE(XSendEvent(other, SaverWindow(platform), False, mask, &event), 0);
  XSync(other, False);
  XSync(platform.XDisplay(), False);
}

// Events that another client sends (a click, a key, a window manager's
// close of a window that no window manager manages) count for nothing: the
// pump hands out none of them and says that none is left. The saver's own
// window is override-redirect here, so a WM_DELETE_WINDOW cannot come from
// a window manager.
TEST_F(OnDisplay, PumpDropsSentEventsAndEmpties) {
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  while (platform.PeekMessage()) {
  }
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XEvent click{};
  click.xbutton.type = ButtonPress;
  click.xbutton.button = 1;
  click.xbutton.same_screen = True;
  SendToSaver(other, platform, click, NoEventMask);
  XEvent key{};
  key.xkey.type = KeyPress;
  key.xkey.keycode = 24;
  key.xkey.same_screen = True;
  SendToSaver(other, platform, key, KeyPressMask);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
  SendToSaver(other, platform, close, NoEventMask);
  XEvent unmap{};
  unmap.xunmap.type = UnmapNotify;
  unmap.xunmap.event = SaverWindow(platform);
  unmap.xunmap.window = SaverWindow(platform);
  SendToSaver(other, platform, unmap, StructureNotifyMask);
  XCloseDisplay(other);
  EXPECT_EQ(platform.PeekMessage(), std::nullopt);
  EXPECT_EQ(platform.PeekMessage(), std::nullopt);
}

// What a stand-in for the DPMS query answers, and how often it was asked.
std::optional<bool> powerAnswer;
int powerQuestions = 0;
std::optional<bool> StandInPower(Display* /*display*/) {
  ++powerQuestions;
  return powerAnswer;
}

// The monitors' power is asked at most once a second, from the first call
// on; a server without DPMS is never asked again and counts as on.
TEST(DisplayPower, AsksOnceASecondAndCountsNoDpmsAsOn) {
  powerQuestions = 0;
  powerAnswer = false;
  DisplayPower power(StandInPower);
  EXPECT_TRUE(power.Off(nullptr, 4294967000u));
  powerAnswer = true;
  EXPECT_TRUE(power.Off(nullptr, 4294967000u + 999));  // across the clock's wrap
  EXPECT_EQ(powerQuestions, 1);
  EXPECT_FALSE(power.Off(nullptr, 4294967000u + kPowerCheckMilliseconds));
  EXPECT_EQ(powerQuestions, 2);
  powerAnswer = std::nullopt;
  EXPECT_FALSE(power.Off(nullptr, 10000));
  EXPECT_FALSE(power.Off(nullptr, 20000));
  EXPECT_EQ(powerQuestions, 3);
}

// The backend with a stand-in for the DPMS query: while the monitors are
// off, nothing of the surface is seen (so no frame is drawn); once they are
// on again, the next pump after the next question says so. Without DPMS the
// surface is seen.
TEST_F(OnDisplay, NothingIsSeenWhileTheMonitorsAreOff) {
  {
    X11Platform platform = MakePlatform({"tovarin", "/s"});
    powerAnswer = false;
    platform.UsePowerQuery(StandInPower);
    platform.CreateSaverWindow();
    while (platform.PeekMessage()) {
    }
    EXPECT_FALSE(platform.SurfaceVisible());
    powerAnswer = true;
    while (platform.PeekMessage()) {
    }
    EXPECT_FALSE(platform.SurfaceVisible()) << "asked again before a second had passed";
    std::this_thread::sleep_for(std::chrono::milliseconds(kPowerCheckMilliseconds + 50));
    while (platform.PeekMessage()) {
    }
    EXPECT_TRUE(platform.SurfaceVisible());
  }
  // One saver at a time on a server: the one above has gone.
  X11Platform without = MakePlatform({"tovarin", "/s"});
  powerAnswer = std::nullopt;
  without.UsePowerQuery(StandInPower);
  without.CreateSaverWindow();
  while (without.PeekMessage()) {
  }
  EXPECT_TRUE(without.SurfaceVisible());
}

// The pump hands out every message of a queue read, without a Resize.
std::vector<WindowEvent::Kind> PumpAll(X11Platform& platform) {
  std::vector<WindowEvent::Kind> kinds;
  while (const std::optional<WindowEvent> message = platform.PeekMessage()) kinds.push_back(message->kind);
  return kinds;
}

// Where the screen does not change, the pump never tells of a change: not
// at the start, when the OpenGL window replaces the first one, nor when X
// tells of a change that leaves the client area as it was (RandR 1.5 sends
// the root window's ConfigureNotify for every monitor set or deleted, also
// one that is not primary): the view is set once, as always.
TEST_F(OnDisplay, NoResizeWithoutAChangeOfTheClientArea) {
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  ASSERT_NO_FATAL_FAILURE(SetSaverPixelFormat(platform));
  const float width = platform.ScaleWidth();
  const float height = platform.ScaleHeight();
  for (int pump = 0; pump < 3; ++pump) {
    for (const WindowEvent::Kind kind : PumpAll(platform)) EXPECT_NE(kind, WindowEvent::Kind::Resize);
  }
  Display* display = platform.XDisplay();
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  ASSERT_NE(XGetWindowAttributes(display, root, &attributes), 0);
  EXPECT_TRUE(attributes.your_event_mask & StructureNotifyMask) << "the root's structure events are watched";
  XEvent same{};
  same.xconfigure.type = ConfigureNotify;
  same.xconfigure.event = root;
  same.xconfigure.window = root;
  same.xconfigure.width = attributes.width;
  same.xconfigure.height = attributes.height;
  XSendEvent(display, root, False, StructureNotifyMask, &same);
  XSync(display, False);
  for (int pump = 0; pump < 3; ++pump) {
    for (const WindowEvent::Kind kind : PumpAll(platform)) EXPECT_NE(kind, WindowEvent::Kind::Resize);
  }
  EXPECT_EQ(platform.ScaleWidth(), width);
  EXPECT_EQ(platform.ScaleHeight(), height);
}

// Another client that moves or resizes the shown window finds it back over
// the whole screen after a moment of pumps.
TEST_F(OnDisplay, WindowMovedOrResizedCoversTheScreenAgain) {
  X11Platform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  ASSERT_NO_FATAL_FAILURE(SetSaverPixelFormat(platform));
  platform.ShowWindow();
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window window = SaverWindow(platform);
  XMoveResizeWindow(other, window, 500, 400, 200, 200);
  XSync(other, False);
  XWindowAttributes attributes;
  for (int pump = 0; pump < 100; ++pump) {
    XSync(platform.XDisplay(), False);
    PumpAll(platform);
    XSync(platform.XDisplay(), False);
    ASSERT_NE(XGetWindowAttributes(other, window, &attributes), 0);
    if (attributes.x == 0 && attributes.width == DisplayWidth(other, DefaultScreen(other))) break;
    platform.Sleep(50);
  }
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  EXPECT_EQ(attributes.width, DisplayWidth(other, DefaultScreen(other)));
  EXPECT_EQ(attributes.height, DisplayHeight(other, DefaultScreen(other)));
  XCloseDisplay(other);
}

// Where the display cannot be opened, the switches that need one end with
// one line that names it, and exit code 1; a message's text is still told.
TEST(X11PlatformDeathTest, NoDisplayEndsWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* display = std::getenv("DISPLAY");
  const std::optional<std::string> saved = display ? std::optional<std::string>(display) : std::nullopt;
  setenv("DISPLAY", ":4093", 1);
  EXPECT_EXIT(MakePlatform({"tovarin", "/s"}).CreateSaverWindow(), ::testing::ExitedWithCode(1),
              "^tovarin: cannot open display \":4093\"[^\n]*\n$");
  EXPECT_EXIT(MakePlatform({"tovarin", "/c"}).MsgBox("Tovarin\r\nby Selbrik"), ::testing::ExitedWithCode(1),
              "^Tovarin\nby Selbrik\ntovarin: cannot open display \":4093\"[^\n]*\n$");
  unsetenv("DISPLAY");
  EXPECT_EXIT(MakePlatform({"tovarin", "/s"}).CreateSaverWindow(), ::testing::ExitedWithCode(1),
              "^tovarin: cannot open a display: DISPLAY is not set[^\n]*\n$");
  if (saved) setenv("DISPLAY", saved->c_str(), 1);
}

// A scope expects the errors of its own connection only: the same error on
// another connection (GLUT's, set up on a thread of its own) still ends the
// program with its one line, and an inner scope's connection gives way to
// the outer one's again at its end.
class X11ErrorsDeathTest : public DisplayTest {};

TEST_F(X11ErrorsDeathTest, ScopeExpectsItsOwnConnectionsErrorsOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto askAboutNoWindow = [](Display* display) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, 0x1, &attributes);  // a window that no client has
    XSync(display, False);
  };
  EXPECT_EXIT(
      {
        X11Platform platform = MakePlatform({"tovarin"});
        Display* own = XOpenDisplay(nullptr);
        Display* other = XOpenDisplay(nullptr);
        {
          ExpectedXErrors outer(own);
          {
            ExpectedXErrors inner(other);
            askAboutNoWindow(other);
            if (!inner.Failed()) std::exit(3);
          }
          askAboutNoWindow(own);
          if (!outer.Failed()) std::exit(4);
          std::fputs("own errors expected\n", stderr);
          askAboutNoWindow(other);
        }
        std::exit(5);
      },
      ::testing::ExitedWithCode(1),
      "^own errors expected\ntovarin: X error BadWindow[^\n]*request 3\\.0[^\n]*\n$");
}

// Ending at once runs nothing more of the program, and the exit code is 0.
TEST(X11PlatformDeathTest, EndExitsAtOnceWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        X11Platform platform = MakePlatform({"tovarin"});
        std::atexit([] { std::fputs("exit hook ran\n", stderr); });
        platform.End();
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace tovarin
