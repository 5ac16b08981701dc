// The real backend's own parts: the pointer's masks, the clock and sleep,
// the mapping of SDL's events, and the window, pixel format and contexts on
// the X display that the test runs on (Mesa's software OpenGL).
#include "platform/sdl/sdl_platform.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/monotonic_clock.h"
#include "platform/sdl/sdl_cursor_bits.h"
#include "platform/sdl/sdl_events.h"
#include "render/pixel_format_request.h"
#include "tests/unit/display_test.h"

// Xlib, after GoogleTest, whose names X's macros would hit.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovarin {
namespace {

// --- The pointer's masks ---------------------------------------------------

struct MaskCase {
  std::uint8_t andBits, xorBits;  // one byte of each Windows mask
  std::uint8_t data, mask;        // what SDL is given for it
  const char* what;
};

// Each of the four Windows pixel kinds becomes SDL's matching kind, bit for
// bit and in every byte position.
TEST(CursorMasks, TranslateEachPixelKind) {
  const MaskCase cases[] = {
      {0xFF, 0x00, 0x00, 0x00, "AND 1, XOR 0: transparent"},
      {0x00, 0x00, 0xFF, 0xFF, "AND 0, XOR 0: black"},
      {0x00, 0xFF, 0x00, 0xFF, "AND 0, XOR 1: white"},
      {0xFF, 0xFF, 0xFF, 0x00, "AND 1, XOR 1: inverted"},
      // one pixel of each kind, left to right: transparent, black, white,
      // inverted; then four transparent ones
      {0b1001'1111, 0b0011'0000, 0b0101'0000, 0b0110'0000, "the four kinds side by side"},
  };
  for (const MaskCase& c : cases) {
    for (std::size_t at : {std::size_t{0}, std::size_t{77}, kCursorMaskBytes - 1}) {
      CursorMask andMask;
      CursorMask xorMask;
      andMask.fill(0xFF);
      xorMask.fill(0x00);
      andMask[at] = c.andBits;
      xorMask[at] = c.xorBits;
      const SdlCursorBits bits = CursorBitsFromAndXor(andMask, xorMask);
      EXPECT_EQ(bits.data[at], c.data) << c.what << " at byte " << at;
      EXPECT_EQ(bits.mask[at], c.mask) << c.what << " at byte " << at;
      const std::size_t other = at == 0 ? 1 : 0;
      EXPECT_EQ(bits.data[other], 0) << c.what;
      EXPECT_EQ(bits.mask[other], 0) << c.what;
    }
  }
}

// The saver's own pointer is 32 x 32 and transparent in every pixel.
TEST(CursorMasks, SaverPointerIsInvisible) {
  static_assert(kCursorMaskBytes == 128);
  const SdlCursorBits bits = CursorBitsFromAndXor(InvisibleCursorAndMask(), InvisibleCursorXorMask());
  for (std::size_t i = 0; i < kCursorMaskBytes; ++i) {
    ASSERT_EQ(bits.data[i], 0) << i;
    ASSERT_EQ(bits.mask[i], 0) << i;
  }
}

// --- Clock and sleep -------------------------------------------------------

struct ClockCase {
  std::int64_t seconds, nanoseconds;
  std::uint32_t expected;
};

// Milliseconds are whole (truncated), wrap from 4294967295 to 0, and no
// reading, however large, overflows.
TEST(MonotonicClock, WrapsIntoThirtyTwoBits) {
  const ClockCase cases[] = {
      {0, 0, 0},
      {0, 999'999, 0},
      {0, 1'000'000, 1},
      {1, 999'999'999, 1999},
      {4'294'967, 295'000'000, 4'294'967'295u},
      {4'294'967, 296'000'000, 0},
      {4'294'967, 297'999'999, 1},
      {8'589'934, 592'000'000, 0},  // two full turns
      {std::int64_t{1} << 62, 0, static_cast<std::uint32_t>((std::uint64_t{1} << 62) * 1000u)},
      {INT64_MAX, 999'999'999,
       static_cast<std::uint32_t>(static_cast<std::uint64_t>(INT64_MAX) * 1000u + 999u)},
      {-1, 0, 0},
  };
  for (const ClockCase& c : cases) {
    EXPECT_EQ(WrappedMilliseconds(c.seconds, c.nanoseconds), c.expected)
        << c.seconds << " s " << c.nanoseconds;
  }
}

// Nanoseconds of CLOCK_MONOTONIC, for measuring the sleeps.
std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The timer reads the monotonic clock: a reading lies between two readings
// of it taken around it.
TEST(MonotonicClock, FollowsTheSystemClock) {
  for (int i = 0; i < 100; ++i) {
    const std::int64_t before = NowNs() / 1'000'000;
    const std::uint32_t reading = MonotonicMilliseconds();
    const std::int64_t after = NowNs() / 1'000'000;
    const std::uint32_t low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(before));
    const std::uint32_t high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(after));
    EXPECT_LE(static_cast<std::uint32_t>(reading - low), static_cast<std::uint32_t>(high - low));
  }
}

// A sleep never ends before the time asked for, also the zero sleep.
TEST(MonotonicClock, SleepNeverWakesEarly) {
  for (std::uint32_t ms : {0u, 1u, 3u, 20u}) {
    const std::int64_t start = NowNs();
    SleepMilliseconds(ms);
    EXPECT_GE(NowNs() - start, std::int64_t{ms} * 1'000'000) << ms;
  }
}

void CountSignal(int) {}

// Signals arriving every millisecond interrupt the sleep many times; it
// still sleeps the whole time asked for.
TEST(MonotonicClock, SleepOutlastsSignals) {
  struct sigaction action {};
  action.sa_handler = CountSignal;  // no SA_RESTART: every signal interrupts the sleep
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval every{{0, 1000}, {0, 1000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  const std::int64_t start = NowNs();
  SleepMilliseconds(40);
  const std::int64_t slept = NowNs() - start;
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(slept, 40'000'000);
}

// --- Events ----------------------------------------------------------------

// A key of the keyboard, with its modifiers.
SDL_Event Key(SDL_Scancode code, Uint16 mod) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = code;
  event.key.keysym.mod = mod;
  return event;
}

// Every key goes down as KeyDown, a modifier alone included, with Shift,
// Ctrl and Alt as 1, 2 and 4 from either side of the keyboard.
TEST(SdlEvents, KeysGoDown) {
  struct Case {
    SDL_Event event;
    std::int16_t keyCode, shift;
  } cases[] = {
      {Key(SDL_SCANCODE_A, KMOD_NONE), SDL_SCANCODE_A, 0},
      {Key(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), SDL_SCANCODE_LSHIFT, 1},
      {Key(SDL_SCANCODE_RCTRL, KMOD_RCTRL), SDL_SCANCODE_RCTRL, 2},
      {Key(SDL_SCANCODE_LALT, KMOD_LALT), SDL_SCANCODE_LALT, 4},
      {Key(SDL_SCANCODE_F1, KMOD_RSHIFT | KMOD_LCTRL | KMOD_RALT | KMOD_NUM), SDL_SCANCODE_F1, 7},
      {Key(SDL_SCANCODE_LGUI, KMOD_LGUI | KMOD_CAPS), SDL_SCANCODE_LGUI, 0},
  };
  for (const Case& c : cases) {
    const std::optional<WindowEvent> message = TranslateEvent(c.event, KMOD_NONE);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowEvent::Kind::KeyDown);
    EXPECT_EQ(message->KeyCode, c.keyCode);
    EXPECT_EQ(message->Shift, c.shift);
  }
}

// What an input method hands over counts as a key going down, so that no
// input method can keep the saver running.
TEST(SdlEvents, InputMethodTextIsAKey) {
  for (Uint32 type : {Uint32{SDL_TEXTINPUT}, Uint32{SDL_TEXTEDITING}}) {
    SDL_Event event{};
    event.type = type;
    const std::optional<WindowEvent> message = TranslateEvent(event, KMOD_LSHIFT);
    ASSERT_TRUE(message) << type;
    EXPECT_EQ(message->kind, WindowEvent::Kind::KeyDown);
    EXPECT_EQ(message->Shift, 1);
  }
}

// A pointer event carries the screen position, the buttons held (left 1,
// right 2, middle 4; X's buttons 1, 3 and 2) and Shift, Ctrl and Alt from
// the event's own state; other buttons and modifiers count for nothing.
TEST(SdlEvents, PointerMoveCarriesScreenPositionButtonsAndShift) {
  struct Case {
    int x, y;
    unsigned int state;
    std::int16_t button, shift;
  } cases[] = {
      {1023, 767, 0, 0, 0},
      {0, 5, Button1Mask | Button2Mask | Button4Mask, 5, 0},
      {1600, 1199, Button3Mask, 2, 0},
      {-3, 40000, ShiftMask | LockMask | Mod2Mask, 0, 1},
      {12, 34, ControlMask | Mod1Mask | Mod4Mask | Button5Mask, 0, 6},
  };
  for (const Case& c : cases) {
    const WindowEvent message = PointerMoveFromX(c.x, c.y, c.state);
    EXPECT_EQ(message.kind, WindowEvent::Kind::MouseMove);
    EXPECT_EQ(message.X, static_cast<float>(c.x));
    EXPECT_EQ(message.Y, static_cast<float>(c.y));
    EXPECT_EQ(message.Button, c.button) << c.state;
    EXPECT_EQ(message.Shift, c.shift) << c.state;
  }
}

// A close by the window manager, SDL's quit, or the window unmapped by
// another client unloads like any close; clicks, key releases, SDL's pointer
// motion and other window events are nothing to the saver.
TEST(SdlEvents, ClosesAndTheRest) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_TRUE(TranslateEvent(quit, 0));
  EXPECT_EQ(TranslateEvent(quit, 0)->kind, WindowEvent::Kind::Close);
  SDL_Event window{};
  window.type = SDL_WINDOWEVENT;
  for (Uint8 closing : {Uint8{SDL_WINDOWEVENT_CLOSE}, Uint8{SDL_WINDOWEVENT_HIDDEN}}) {
    window.window.event = closing;
    ASSERT_TRUE(TranslateEvent(window, 0)) << int{closing};
    EXPECT_EQ(TranslateEvent(window, 0)->kind, WindowEvent::Kind::Close) << int{closing};
  }
  for (Uint8 other : {Uint8{SDL_WINDOWEVENT_SHOWN}, Uint8{SDL_WINDOWEVENT_FOCUS_GAINED},
                      Uint8{SDL_WINDOWEVENT_ENTER}, Uint8{SDL_WINDOWEVENT_EXPOSED}}) {
    window.window.event = other;
    EXPECT_FALSE(TranslateEvent(window, 0)) << int{other};
  }
  // SDL's own pointer motion is in window pixels: the pointer comes from X.
  for (Uint32 type : {Uint32{SDL_MOUSEMOTION}, Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP},
                      Uint32{SDL_MOUSEWHEEL}, Uint32{SDL_KEYUP}, Uint32{SDL_USEREVENT}}) {
    SDL_Event event{};
    event.type = type;
    EXPECT_FALSE(TranslateEvent(event, 0)) << type;
  }
}

// --- The backend on the display ---------------------------------------------

// The platform for a program started with these arguments.
SdlPlatform MakePlatform(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return SdlPlatform(static_cast<int>(argv.size()), argv.data());
}

// The argument text is what follows the program's name, joined by blanks.
TEST(SdlPlatform, CommandLineJoinsTheArguments) {
  EXPECT_EQ(MakePlatform({"tovarin"}).CommandLine(), "");
  EXPECT_EQ(MakePlatform({"tovarin", "/c"}).CommandLine(), "/c");
  EXPECT_EQ(MakePlatform({"tovarin", "/c", "123"}).CommandLine(), "/c 123");
  EXPECT_EQ(MakePlatform({"tovarin", "", "x"}).CommandLine(), " x");
}

// The one window that SDL has in this process.
SDL_Window* OnlyWindow() {
  SDL_Window* found = nullptr;
  for (Uint32 id = 1; id < 256; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) {
      if (found != nullptr) return nullptr;
      found = window;
    }
  }
  return found;
}

// The tests below need an X display with GLX.
class OnDisplay : public DisplayTest {};

// The hidden window covers the whole screen from its origin, without border
// or task-bar entry, passes the window manager by (override-redirect), has
// the scroll-bar grey as background, and leaves the desktop free to lock;
// the device context never changes.
TEST_F(OnDisplay, SaverWindowIsHiddenFullScreenAndBorderless) {
  SdlPlatform platform = MakePlatform({"tovarin", "/s"});
  const HDC dc = platform.GetDC();
  EXPECT_NE(dc, 0u);
  platform.CreateSaverWindow();
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  EXPECT_FALSE(SDL_IsTextInputActive());
  EXPECT_STREQ(std::getenv("XMODIFIERS"), "@im=none") << "no X input-method server";
  SDL_Rect bounds{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
  EXPECT_EQ(platform.ScaleWidth(), static_cast<float>(bounds.w));
  EXPECT_EQ(platform.ScaleHeight(), static_cast<float>(bounds.h));
  SDL_Window* window = OnlyWindow();
  ASSERT_NE(window, nullptr);
  const Uint32 flags = SDL_GetWindowFlags(window);
  EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(flags & SDL_WINDOW_SKIP_TASKBAR);
  EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u) << "nothing waits for a window manager";
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  ASSERT_NE(XGetWindowAttributes(display, info.info.x11.window, &attributes), 0);
  EXPECT_TRUE(attributes.override_redirect);
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  EXPECT_EQ(attributes.width, DisplayWidth(display, DefaultScreen(display)));
  EXPECT_EQ(attributes.height, DisplayHeight(display, DefaultScreen(display)));
  XSetWindowAttributes keep;
  keep.backing_store = NotUseful;
  XChangeWindowAttributes(display, info.info.x11.window, CWBackingStore, &keep);
  XMapWindow(display, info.info.x11.window);
  XSync(display, False);
  XClearWindow(display, info.info.x11.window);
  XSync(display, False);
  XImage* image = XGetImage(display, info.info.x11.window, 5, 5, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  XColor colour{};
  colour.pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  XQueryColor(display, attributes.colormap, &colour);
  EXPECT_EQ(colour.red >> 8, 200);
  EXPECT_EQ(colour.green >> 8, 200);
  EXPECT_EQ(colour.blue >> 8, 200);
  XUnmapWindow(display, info.info.x11.window);
  XSync(display, False);
  EXPECT_EQ(platform.GetDC(), dc);
}

// SDL's variables in the environment cannot change the hints that the saver
// rests on: the desktop stays free to lock, SDL catches no signal, SDL's X11
// driver is the one used, the window still passes the window manager by, and
// it does not minimise when it loses the focus. Each test runs in a process
// of its own (as CTest runs them), so these variables stay here.
TEST_F(OnDisplay, EnvironmentCannotChangeTheSaversHints) {
  const char* const hostile[][2] = {
      {"SDL_VIDEO_ALLOW_SCREENSAVER", "0"},
      {"SDL_NO_SIGNAL_HANDLERS", "0"},
      {"SDL_VIDEODRIVER", "dummy"},
      {"SDL_X11_FORCE_OVERRIDE_REDIRECT", "0"},
      {"SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "1"},
      {"SDL_VIDEO_X11_XRANDR", "1"},
  };
  for (const auto& variable : hostile) setenv(variable[0], variable[1], 1);
  SdlPlatform platform = MakePlatform({"tovarin", "/s"});
  // The saver's own ending actions, set as the platform starts, stay: SDL
  // puts no handler of its own in their place.
  struct sigaction own[2]{};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sigaction(i == 0 ? SIGTERM : SIGINT, nullptr, &own[i]), 0);
  platform.CreateSaverWindow();
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  for (int i = 0; i < 2; ++i) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(i == 0 ? SIGTERM : SIGINT, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, own[i].sa_handler) << i;
    EXPECT_NE(action.sa_handler, SIG_IGN) << i;
  }
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, SDL_TRUE));
  EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_VIDEO_X11_XRANDR, SDL_TRUE));
  SDL_Window* window = OnlyWindow();
  ASSERT_NE(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  XWindowAttributes attributes;
  ASSERT_NE(XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes), 0);
  EXPECT_TRUE(attributes.override_redirect);
}

// The signals that end the saver work whatever the parent handed down:
// blocked ones are unblocked, ignored SIGTERM, SIGINT and SIGQUIT get an
// action again (the lock file's removal, then their default end,
// process_start_test.cpp), and an ignored SIGHUP (nohup's) stays ignored. A
// broken pipe (an X server that hung up) is ignored, so that the write fails
// and the display's error path ends the program with its one line. An
// ignored SIGCHLD gets its default back; the job-control stops are ignored.
TEST(SdlPlatform, EndingSignalsWorkWhateverTheParentHandedDown) {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int handedDown : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGALRM}) {
    sigaddset(&blocked, handedDown);
    std::signal(handedDown, SIG_IGN);
  }
  std::signal(SIGCHLD, SIG_IGN);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, nullptr), 0);
  const SdlPlatform platform = MakePlatform({"tovarin", "/s"});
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
  SdlPlatform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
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
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr) << "creating does not make current";
  ASSERT_TRUE(platform.wglMakeCurrent(dc, context));
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(OnlyWindow(), window) << "the OpenGL window replaced the first";
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) << "still hidden";
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);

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

  SDL_Rect bounds{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
  EXPECT_EQ(platform.ScaleWidth(), static_cast<float>(bounds.w));
  EXPECT_EQ(platform.ScaleHeight(), static_cast<float>(bounds.h));

  EXPECT_TRUE(platform.wglMakeCurrent(0, 0));
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_TRUE(platform.wglDeleteContext(context));
  EXPECT_FALSE(platform.wglDeleteContext(context)) << "deleted once only";
  EXPECT_FALSE(platform.wglMakeCurrent(dc, context)) << "a deleted context is gone";
  EXPECT_FALSE(platform.wglDeleteContext(0));
}

// Handles are small, nonzero and never reused, also after a delete.
TEST_F(OnDisplay, ContextHandlesAreNeverReused) {
  SdlPlatform platform = MakePlatform({"tovarin", "/s"});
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
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
}

// GLUT's display opens only where DISPLAY names a display that opens and
// offers GLX: not when it is unset or names no server, and the test's own
// display does.
TEST_F(OnDisplay, GlutDisplayNeedsAnOpenDisplayWithGlx) {
  SdlPlatform platform = MakePlatform({"tovarin", "/s"});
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
}

// A colour-index request has no format here.
TEST_F(OnDisplay, ColourIndexHasNoFormat) {
  SdlPlatform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  PIXELFORMATDESCRIPTOR pfd = SaverPixelFormatRequest();
  pfd.iPixelType = 1;  // PFD_TYPE_COLORINDEX
  EXPECT_EQ(platform.ChoosePixelFormat(platform.GetDC(), pfd), 0);
}

// A request that no surface meets exactly (more colour and depth bits than
// any has) still gets the closest format.
TEST_F(OnDisplay, ClosestFormatWhenTheExactOneIsMissing) {
  SdlPlatform platform = MakePlatform({"tovarin", "/s"});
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

// The pump hands out every waiting message and then says none is left;
// a click alone is not a message.
TEST_F(OnDisplay, PumpSkipsClicksAndEmpties) {
  SdlPlatform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  while (platform.PeekMessage()) {
  }
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  ASSERT_EQ(SDL_PushEvent(&click), 1);
  SDL_Event key = Key(SDL_SCANCODE_Q, KMOD_NONE);
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  const std::optional<WindowEvent> first = platform.PeekMessage();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, WindowEvent::Kind::KeyDown);
  EXPECT_EQ(first->KeyCode, SDL_SCANCODE_Q);
  const std::optional<WindowEvent> second = platform.PeekMessage();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, WindowEvent::Kind::Close);
  EXPECT_FALSE(platform.PeekMessage());
}

// The pump hands out every message of a queue read, without a Resize.
std::vector<WindowEvent::Kind> PumpAll(SdlPlatform& platform) {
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
  SdlPlatform platform = MakePlatform({"tovarin", "/s"});
  platform.CreateSaverWindow();
  ASSERT_NO_FATAL_FAILURE(SetSaverPixelFormat(platform));
  const float width = platform.ScaleWidth();
  const float height = platform.ScaleHeight();
  for (int pump = 0; pump < 3; ++pump) {
    for (const WindowEvent::Kind kind : PumpAll(platform)) EXPECT_NE(kind, WindowEvent::Kind::Resize);
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(OnlyWindow(), &info));
  Display* display = info.info.x11.display;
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

// Where the display cannot be opened, the switches that need one end with
// one line that names it, and exit code 1; a message's text is still told.
TEST(SdlPlatformDeathTest, NoDisplayEndsWithItsName) {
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

// Ending at once runs nothing more of the program, and the exit code is 0.
TEST(SdlPlatformDeathTest, EndExitsAtOnceWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SdlPlatform platform = MakePlatform({"tovarin"});
        std::atexit([] { std::fputs("exit hook ran\n", stderr); });
        platform.End();
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace tovarin
