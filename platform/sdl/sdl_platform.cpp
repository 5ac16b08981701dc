// The real backend: SDL2 on X11. See sdl_platform.h for what it supports.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <langinfo.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/display_faults.h"
#include "platform/sdl/focus_keeper.h"
#include "platform/sdl/host_window.h"
#include "platform/sdl/monotonic_clock.h"
#include "platform/sdl/process_end.h"
#include "platform/sdl/process_start.h"
#include "platform/sdl/quiet_environment.h"
#include "platform/sdl/screen_layout.h"
#include "platform/sdl/screen_watch.h"
#include "platform/sdl/sdl_cursor_bits.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_hints.h"
#include "platform/sdl/standard_descriptors.h"
#include "platform/sdl/x_window.h"

namespace tovarin {

namespace {

// The pixel formats that ChoosePixelFormat can name: the request as it was
// made, and the closest one with any colour and depth sizes.
constexpr int kExactFormat = 1;
constexpr int kClosestFormat = 2;

// The flags of both forms of the saver window: hidden until shown,
// borderless, no task-bar entry. It is made with the size of the whole
// screen and passes the window manager by (override-redirect, as a screen
// saver's window does): it covers every monitor and the panels, nothing moves
// or resizes it, and nothing waits for a window manager to make it full
// screen. On Xwayland it is a managed window marked full screen instead.
constexpr Uint32 kWindowFlags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;

// The window's background until the first frame: the scroll-bar colour of
// the system colours (Windows' default for it is 200, 200, 200).
constexpr unsigned long kBackgroundLevel = 200;

// Keeps a child that SDL forks for a message box from outliving the
// program: killed with it, so no box stays on the screen alone.
pid_t programPid = 0;
void FollowParentOnFork() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != programPid) _exit(0);  // the program ended before the line above
}

// Writes text to standard error as it would stand in a box, one line per line.
void WriteToStandardError(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  lines += '\n';
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

// SDL's box draws its text in the character set of the user's locale, which
// it takes from the environment; where that is not UTF-8 (the plain C
// locale, say), the Japanese texts would not show, so the box is given
// C.UTF-8 instead. The program's own locale stays as it was.
void UseUtf8ForBoxes() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  const bool utf8 =
      std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!utf8 && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_CTYPE, saved.c_str());
}

// Asks SDL for the window surface that the current OpenGL attributes describe.
void SetGlAttributes(int colourBits, int depthBits, bool doubleBuffer) {
  SDL_GL_ResetAttributes();
  const int channel = colourBits / 3;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, doubleBuffer ? 1 : 0);
}

}  // namespace

// Keeps the argument text; nothing touches the display until it is needed.
// The standard descriptors are open before anything opens a file
// (standard_descriptors.h); the signals that end a saver work whatever the
// parent handed down, and none stops it (process_start.h).
SdlPlatform::SdlPlatform(int argc, char** argv) {
  OpenStandardDescriptors();
  RestoreEndingSignals();
  RestoreChildSignal();
  IgnoreJobControlStops();
  IgnoreBrokenPipes();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine_ += ' ';
    commandLine_ += argv[i];
  }
}

// Releases what the backend made when Main returns (after the about
// message). SDL and its display connection go with the process: closing the
// display would unload the OpenGL driver while it still holds memory.
SdlPlatform::~SdlPlatform() {
  if (!videoOpen_) return;
  if (glWindow_) SDL_GL_MakeCurrent(nullptr, nullptr);
  for (void* context : contexts_.Contexts()) SDL_GL_DeleteContext(context);
  // The host's window is the host's: SDL would unmap it on the way out.
  if (window_ != nullptr && !hostWindow_) SDL_DestroyWindow(window_);
  if (cursor_ != nullptr) SDL_FreeCursor(cursor_);
}

// One instance per user and display, or per host window under a host,
// held for the process's whole life. A preview, and a host's value that
// names no window, end at once whatever the answer: they take no lock.
bool SdlPlatform::PrevInstance() {
  const char* display = std::getenv("DISPLAY");
  const char* host = std::getenv(kHostWindowVariable);
  if (TakesNoLock(commandLine_) || (host != nullptr && !NamesHostWindow(host))) return false;
  return instance_.PrevInstance(getuid(), display != nullptr ? display : "",
                                host != nullptr ? std::optional<std::string_view>(host) : std::nullopt);
}

// The arguments after the program's name, joined by single blanks.
std::string SdlPlatform::CommandLine() { return commandLine_; }

// Ends the process at once: no destructor, no handler, no exit hook runs
// (a sanitizer build checks for leaks first).
void SdlPlatform::End() { EndProcess(ExitCode()); }

// 0, or 1 once a failure has been told on standard error in place of a box.
int SdlPlatform::ExitCode() const { return failureOnStandardError_ ? 1 : 0; }

// SDL's own box, centred on the screen; its text goes to standard error
// where no box can be shown, and the program ends with 1 where there is no
// display at all. Under a host no box is ever shown (host_window.h).
void SdlPlatform::MsgBox(std::string_view text) {
  if (std::getenv(kHostWindowVariable) != nullptr) {
    TellHostOnStandardError(text);
    return;
  }
  if (!OpenVideo()) {
    WriteToStandardError(text);
    EndWithoutDisplay();
  }
  UseUtf8ForBoxes();
  const std::string message(text);
  if (SDL_ShowSimpleMessageBox(0, kApplicationTitle, message.c_str(), nullptr) != 0) {
    WriteToStandardError(text);
    std::fprintf(stderr, "tovarin: cannot show a message box: %s\n", SDL_GetError());
    failureOnStandardError_ = true;
  }
}

// A box under a host would be stacked above the host's own windows (a
// screen locker's) and wait for an answer that no one can give: the text
// goes to standard error instead, where the host logs it. When it tells why
// the saver cannot draw, the program's end is a failure.
void SdlPlatform::TellHostOnStandardError(std::string_view text) {
  WriteToStandardError(text);
  if (noSurface_) failureOnStandardError_ = true;
}

// The hidden saver window, its invisible pointer, and no text input, so that
// no input method can take a key away from the saver.
void SdlPlatform::CreateSaverWindow() {
  if (window_ != nullptr) return;
  // One display for SDL: the X screen that DISPLAY names, whole. The
  // monitors on it are looked up by the backend itself (screen_layout.h);
  // SDL's own list would put every screen's monitors side by side and make
  // the windows on the first screen. A message box alone (the about box)
  // keeps SDL's list, which centres the box on the primary monitor.
  if (!videoOpen_) SetSaverHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  if (const char* host = std::getenv(kHostWindowVariable)) {
    UseHostWindow(host);
    return;
  }
  if (!OpenVideo()) EndWithoutDisplay();
  window_ = CreateWindow(false);
  if (window_ == nullptr) {
    std::fprintf(stderr, "tovarin: cannot create the saver window: %s\n", SDL_GetError());
    EndProcess(1);
  }
  SDL_StopTextInput();
  const SdlCursorBits bits = CursorBitsFromAndXor(InvisibleCursorAndMask(), InvisibleCursorXorMask());
  cursor_ = SDL_CreateCursor(bits.data.data(), bits.mask.data(), kCursorSize, kCursorSize, 0, 0);
  if (cursor_ != nullptr) {
    SDL_SetCursor(cursor_);
  } else {
    SDL_ShowCursor(SDL_DISABLE);  // no cursor of our own: hide SDL's instead
  }
}

// Maps the window, raised, and gives it the keyboard focus (no grab: see
// focus_keeper.h). The host's window is the host's to map, and its keyboard
// the host's.
void SdlPlatform::ShowWindow() {
  if (window_ == nullptr || hostWindow_) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
  shown_ = true;
}

// The shown window takes the focus back when another window took it
// (focus_keeper.h); SDL's call raises the window and gives it the focus.
void SdlPlatform::KeepFocus() {
  if (!shown_) return;
  const XWindowOf x = XWindow(window_);
  if (x.display == nullptr) return;
  if (focus_.TakeFocusBack(x.display, x.window, MonotonicMilliseconds())) SDL_SetWindowInputFocus(window_);
}

// Takes what the saver needs from X's own events, in their order, before SDL
// handles them: the pointer on the screen and why the focus moved. SDL's
// copy of the X event lives only during this call, so it goes no further.
int SdlPlatform::FilterEvent(void* self, SDL_Event* event) {
  const _XEvent* x = XEventOf(*event);
  if (x == nullptr) return 1;
  auto& platform = *static_cast<SdlPlatform*>(self);
  if (platform.window_ == nullptr || platform.NoteAreaChange(*x) || platform.hostWindow_) return 0;
  const XWindowOf own = XWindow(platform.window_);
  // On Xwayland the pointer's first true position is its first motion.
  const bool enterCounts = !platform.layout_.xwayland;
  if (const std::optional<WindowEvent> move =
          platform.pointer_.MoveOf(*x, own.display, own.window, enterCounts)) {
    platform.pointerMoves_.push_back(*move);
  }
  platform.focus_.OnXEvent(*x, own.window);
  return 0;
}

// The window counts in pixels from its creation on; nothing to change.
void SdlPlatform::SetScaleModePixels() {}

// The width of the drawing surface in pixels.
float SdlPlatform::ScaleWidth() { return static_cast<float>(ClientSize().first); }

// The height of the drawing surface in pixels.
float SdlPlatform::ScaleHeight() { return static_cast<float>(ClientSize().second); }

// The same handle for the window's whole life.
HDC SdlPlatform::GetDC() { return kDeviceContext; }

// Reads the system's queue once per pump, then hands out what is waiting,
// skipping what the saver does not handle (a click alone, for instance):
// first the pointer's moves, then the rest. Which of a key and a move comes
// first changes nothing: either ends the saver, or the move stays inside.
std::optional<WindowEvent> SdlPlatform::PeekMessage() {
  if (!videoOpen_) return std::nullopt;
  instance_.KeepTrying(MonotonicMilliseconds());  // a lock that could not be taken at the start
  if (hostWindow_) {
    // The host handles the user's input and ends the saver itself: nothing
    // in the queue is the saver's, so it is read and dropped. Only a new
    // size of the window, seen as the queue is read, is handed out.
    const ClientArea before = hostArea_;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (hostArea_ == before) return std::nullopt;
    return WindowEvent{WindowEvent::Kind::Resize};
  }
  if (!pumped_) {
    SDL_PumpEvents();
    pumped_ = true;
    if (screenChanged_) FollowScreen();
    KeepFocus();
  }
  if (resizePending_) {
    resizePending_ = false;
    return WindowEvent{WindowEvent::Kind::Resize};
  }
  if (!pointerMoves_.empty()) {
    const WindowEvent move = pointerMoves_.front();
    pointerMoves_.pop_front();
    return move;
  }
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (std::optional<WindowEvent> message = TranslateEvent(event, static_cast<Uint16>(SDL_GetModState()))) {
      return message;
    }
  }
  pumped_ = false;
  return std::nullopt;
}

// Finds a double-buffered RGBA surface with a depth buffer for the window:
// the request as made, else the closest with any sizes, else none (0). SDL
// fixes a window's surface when it creates it, so the hidden window is made
// again with that surface, replacing the first, which was never shown.
int SdlPlatform::ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR& pfd) {
  if (hdc != kDeviceContext || window_ == nullptr) return 0;
  if (glWindow_) return chosenFormat_;
  if (hostWindow_) return ChooseHostPixelFormat(pfd);
  if (pfd.iPixelType != PFD_TYPE_RGBA) return 0;  // no colour-index formats here
  if (!glLibraryLoaded_) {
    if (SDL_GL_LoadLibrary(nullptr) != 0) return 0;  // no OpenGL at all (no GLX)
    glLibraryLoaded_ = true;
  }
  const bool doubleBuffer = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
  int format = kExactFormat;
  SetGlAttributes(pfd.cColorBits, pfd.cDepthBits, doubleBuffer);
  SDL_Window* surface = CreateWindow(true);
  if (surface == nullptr) {
    format = kClosestFormat;
    SetGlAttributes(0, 1, doubleBuffer);
    surface = CreateWindow(true);
  }
  if (surface == nullptr) return 0;
  SDL_DestroyWindow(window_);
  window_ = surface;
  glWindow_ = true;
  pointerMoves_.clear();  // the window they came from is gone
  chosenFormat_ = format;
  if (cursor_ != nullptr) SDL_SetCursor(cursor_);
  return chosenFormat_;
}

// Commits the format that ChoosePixelFormat found; any other one fails.
bool SdlPlatform::SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& /*pfd*/) {
  if (hdc != kDeviceContext || !glWindow_ || format != chosenFormat_) return false;
  formatSet_ = true;
  return true;
}

// A new context for the window's surface, not made current, as a handle
// that is never reused; 0 when none can be made. On the host's window GLX
// makes it (host_window.h), SDL on the saver's own.
HGLRC SdlPlatform::wglCreateContext(HDC hdc) {
  if (hdc != kDeviceContext || !formatSet_ || !contexts_.HasRoom()) return 0;
  SDL_Window* const previousWindow = SDL_GL_GetCurrentWindow();
  const SDL_GLContext previous = SDL_GL_GetCurrentContext();
  const SDL_GLContext context =
      hostWindow_ ? CreateHostContext(XWindow(window_).display, hostVisual_) : SDL_GL_CreateContext(window_);
  if (context == nullptr) return 0;
  SDL_GL_MakeCurrent(previousWindow, previous);  // creating a context does not make it current
  return contexts_.Add(context);
}

// Binds the context to the window; (any, 0) leaves no context current.
bool SdlPlatform::wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  if (!videoOpen_) return false;
  if (hglrc == 0) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
  void* const context = contexts_.Find(hglrc);
  if (hdc != kDeviceContext || context == nullptr) return false;
  EndIfHostWindowIsGone(HostDisplay());
  if (SDL_GL_MakeCurrent(window_, context) == 0) return true;
  EndIfHostWindowIsGone(HostDisplay());
  return false;
}

// Deletes the context; SDL first releases it if it is current.
bool SdlPlatform::wglDeleteContext(HGLRC hglrc) {
  void* const context = contexts_.Remove(hglrc);
  if (context == nullptr) return false;
  SDL_GL_DeleteContext(context);
  return true;
}

// Shows the finished back buffer of the window's surface.
bool SdlPlatform::SwapBuffers(HDC hdc) {
  if (hdc != kDeviceContext || !glWindow_) return false;
  SDL_GL_SwapWindow(window_);
  return true;
}

// The monotonic clock in wrapping milliseconds.
std::uint32_t SdlPlatform::timeGetTime() { return MonotonicMilliseconds(); }

// Sleeps at least that long, without spinning.
void SdlPlatform::Sleep(std::uint32_t milliseconds) { SleepMilliseconds(milliseconds); }

// glutInit opens the display that DISPLAY names, on a connection of its own.
bool SdlPlatform::GlutDisplayOpens() { return DisplayOffersGlx(); }

// Starts SDL's video on the X display once. The hints go first: they are
// read when video starts.
bool SdlPlatform::OpenVideo() {
  if (videoOpen_) return true;
  // An authority file that cannot be read would hold the opening for good.
  if (const std::optional<std::string> fault = AuthorityFileFault()) {
    SDL_SetError("%s", fault->c_str());
    return false;
  }
  // Nothing below writes a file or prints on standard output.
  QuietEnvironment();
  // X11 always, also where SDL is asked for another driver (Wayland, say):
  // the scene's shapes are drawn through GLUT, which needs an X display.
  SetSaverHint(SDL_HINT_VIDEODRIVER, "x11");
  // A saver must never keep the desktop from locking. These hints, as all
  // that the saver sets, hold whatever SDL's variables in the environment say.
  SetSaverHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SetSaverHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Signals keep their usual meaning: a host's SIGTERM ends the program at
  // once, also while a message box is open.
  SetSaverHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // No X input-method server sees our keys, so none can swallow one.
  setenv("XMODIFIERS", "@im=none", 1);
  // Mesa's software rasteriser (llvmpipe) starts a thread per core unless
  // told otherwise, which makes a scene this small cost more than twice the
  // CPU a frame; drawing on our own thread costs the least. Only llvmpipe
  // reads this, so hardware drivers are untouched, and a value the user has
  // set stays. It must be set before OpenGL is loaded.
  setenv("LP_NUM_THREADS", "0", 0);
  if (programPid == 0) {
    programPid = getpid();
    pthread_atfork(nullptr, nullptr, FollowParentOnFork);
  }
  {
    // A display that takes the connection but never answers would hold the
    // program here for good: it is given a few seconds.
    const DisplayOpenTimer timer(std::getenv("DISPLAY"), kDisplayOpenSeconds);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  }
  // A display that goes away later ends the program with one line.
  EndWhenDisplayIsLost();
  // X's own events reach FilterEvent, for the pointer and the focus.
  SDL_SetEventFilter(&SdlPlatform::FilterEvent, this);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  videoOpen_ = true;
  return true;
}

// One line that names the display that could not be opened, then exit 1.
// The name is quoted with its odd bytes escaped, so the message stays one
// line whatever DISPLAY holds.
void SdlPlatform::EndWithoutDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && wayland != nullptr && *wayland != '\0') {
    std::fprintf(stderr,
                 "tovarin: cannot open a display: DISPLAY is not set; Tovarin draws on X11 and runs on a "
                 "Wayland desktop through Xwayland only\n");
  } else if (display == nullptr || *display == '\0') {
    std::fprintf(stderr, "tovarin: cannot open a display: DISPLAY is not set (%s)\n", SDL_GetError());
  } else {
    std::fprintf(stderr, "tovarin: cannot open display %s (%s)\n", QuoteDisplayName(display).c_str(),
                 SDL_GetError());
  }
  EndProcess(1);
}

// A hidden window over the whole X screen that DISPLAY names, with or
// without an OpenGL surface (whose attributes are set beforehand). The first
// one made also tells where the screen's monitors lie.
SDL_Window* SdlPlatform::CreateWindow(bool openGl) {
  SDL_Rect bounds{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) return nullptr;
  // SDL's bounds are the screen's size when SDL started; the layout follows
  // the screen from the first window on.
  if (!layout_.monitors.empty()) bounds = SDL_Rect{0, 0, layout_.width, layout_.height};
  const Uint32 flags = kWindowFlags | (openGl ? static_cast<Uint32>(SDL_WINDOW_OPENGL) : 0u);
  SetSaverHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, layout_.xwayland ? "0" : "1");
  SDL_Window* window = SDL_CreateWindow("Form1", 0, 0, bounds.w, bounds.h, flags);
  if (window == nullptr) return nullptr;
  SetWindowBackground(window, kBackgroundLevel);
  if (layout_.xwayland) MarkFullScreen(window);
  const int screen = ScreenNumberOf(window);
  // SDL selects events of the root window for itself with every window it
  // makes, which replaces the watch's: the screen is watched again after
  // each, before its layout is asked, so that no change goes untold; a
  // change while the watch was replaced is caught up with at the next pump.
  if (screen >= 0) {
    screenWatch_ = WatchScreenChanges(XWindow(window).display, screen);
    if (!layout_.monitors.empty()) screenChanged_ = true;
  }
  if (layout_.monitors.empty()) {
    if (screen >= 0) {
      layout_ = QueryScreenLayout(XWindow(window).display, screen);
    } else {
      layout_ = ArrangeScreenLayout(bounds.w, bounds.h, {}, 0);
    }
  }
  return window;
}

// The client area: the primary monitor's place in the saver's own window,
// which covers the whole screen; the host's window, whole.
SurfacePoint SdlPlatform::ClientOrigin() {
  if (window_ == nullptr || hostWindow_ || layout_.monitors.empty()) return {};
  return PrimaryClientArea(layout_).origin;
}

// Takes note of an X event that tells of a change of the drawing area: a
// new size of the host's window, or a change of the screen, which the next
// pump follows. True for such an event.
bool SdlPlatform::NoteAreaChange(const _XEvent& event) {
  if (hostWindow_) {
    const std::optional<ClientArea> area = HostWindowConfigured(event, hostId_);
    if (area) hostArea_ = *area;
    return area.has_value();
  }
  if (!NoteScreenChange(screenWatch_, event)) return false;
  screenChanged_ = true;
  return true;
}

// The screen changed: the saver's own window covers it again (on Xwayland
// the compositor sizes it), and when the client area, the primary monitor,
// is another one the pump hands out one Resize.
void SdlPlatform::FollowScreen() {
  screenChanged_ = false;
  const XWindowOf x = XWindow(window_);
  if (x.display == nullptr) return;
  const ClientArea before = PrimaryClientArea(layout_);
  ScreenLayout fresh = QueryScreenLayout(x.display, screenWatch_.screen);
  if (!fresh.xwayland && (fresh.width != layout_.width || fresh.height != layout_.height)) {
    CoverScreen(x.display, x.window, fresh);
  }
  layout_ = std::move(fresh);
  if (PrimaryClientArea(layout_) != before) resizePending_ = true;
}

// The client area's size in pixels: the primary monitor in the saver's own
// window; the host's window as X last told its size.
std::pair<int, int> SdlPlatform::ClientSize() {
  int width = 0;
  int height = 0;
  if (window_ == nullptr) return {0, 0};
  if (hostWindow_ && hostArea_.width > 0) return {hostArea_.width, hostArea_.height};
  if (!hostWindow_ && !layout_.monitors.empty()) {
    const ClientArea area = PrimaryClientArea(layout_);
    return {area.width, area.height};
  }
  if (glWindow_) {
    SDL_GL_GetDrawableSize(window_, &width, &height);
  } else {
    SDL_GetWindowSize(window_, &width, &height);
  }
  return {width, height};
}

// Takes the host's window as the saver window, once the value is known to
// name one: a value that is not an id, or an id of no window, ends the
// program with one line. SDL draws on the window with OpenGL only where the
// library loads and the window has pixels; otherwise ChoosePixelFormat finds
// nothing. SDL selects no input on a window that it did not make, and maps,
// moves and resizes nothing of it.
void SdlPlatform::UseHostWindow(const char* value) {
  const std::optional<std::uint32_t> id = ParseHostWindowId(value);
  if (!id) {
    std::fprintf(stderr, "tovarin: %s=%s is not a window id (0x-hexadecimal or decimal)\n",
                 kHostWindowVariable, QuoteDisplayName(value).c_str());
    EndProcess(1);
  }
  if (!OpenVideo()) EndWithoutDisplay();
  const std::optional<HostWindowInfo> info = InspectHostWindow(nullptr, *id);
  if (!info) EndWithoutDisplay();
  if (info->kind == HostWindowInfo::Kind::Missing) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "tovarin: %s=%s names no window on display %s\n", kHostWindowVariable,
                 QuoteDisplayName(value).c_str(),
                 QuoteDisplayName(display != nullptr ? display : "").c_str());
    EndProcess(1);
  }
  // From the first request about the window on, its loss is told in one line.
  EndWhenHostWindowIsLost(*id, info->glxFirstError);
  hostVisual_ = info->kind == HostWindowInfo::Kind::Drawable ? info->visualId : 0;
  if (hostVisual_ != 0 && !glLibraryLoaded_) glLibraryLoaded_ = SDL_GL_LoadLibrary(nullptr) == 0;
  SetSaverHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, hostVisual_ != 0 && glLibraryLoaded_ ? "1" : "0");
  // Nothing may be dropped on the host's window through us.
  SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
  SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
  window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(*id)));
  if (window_ == nullptr) {
    std::fprintf(stderr, "tovarin: cannot draw on the window %s=%s: %s\n", kHostWindowVariable,
                 QuoteDisplayName(value).c_str(), SDL_GetError());
    EndProcess(1);
  }
  hostWindow_ = true;
  // Its size is followed from X's events on it (screen_watch.h), asked once.
  hostId_ = *id;
  if (const std::optional<ClientArea> area = WatchHostWindowSize(XWindow(window_).display, hostId_)) {
    hostArea_ = *area;
  }
}

// SDL keeps to itself the X errors of a context that it binds to the host's
// window, and a context that is not bound leaves frames that send X nothing
// that fails. So the saver asks about the window right before (leaving SDL
// the shortest time to meet a missing window) and after a failure
// (display_faults.h): where it has gone, the program ends with its one line.
// The saver's own window goes nowhere.
_XDisplay* SdlPlatform::HostDisplay() { return hostWindow_ ? XWindow(window_).display : nullptr; }

// The host's window keeps its own visual, so that is the one format there
// is: the exact one or the closest to the request, or none (0) when the
// window cannot carry OpenGL at all, and then the saver cannot draw.
int SdlPlatform::ChooseHostPixelFormat(const PIXELFORMATDESCRIPTOR& pfd) {
  const bool openGl =
      hostVisual_ != 0 && glLibraryLoaded_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) != 0;
  noSurface_ = true;
  if (!openGl) return 0;
  const HostVisual visual = DescribeHostVisual(XWindow(window_).display, hostVisual_);
  switch (MatchHostVisual(visual, pfd)) {
    case HostFormatMatch::NoSurface:
      return 0;
    case HostFormatMatch::Exact:
      chosenFormat_ = kExactFormat;
      break;
    case HostFormatMatch::Closest:
      chosenFormat_ = kClosestFormat;
      break;
  }
  noSurface_ = false;
  glWindow_ = true;
  return chosenFormat_;
}

}  // namespace tovarin
