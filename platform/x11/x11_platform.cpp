// The Linux backend on Xlib and GLX. See x11_platform.h for what it supports.
#include "platform/x11/x11_platform.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/clock.h"
#include "platform/posix/process_end.h"
#include "platform/posix/process_start.h"
#include "platform/posix/quiet_environment.h"
#include "platform/x11/context.h"
#include "platform/x11/display.h"
#include "platform/x11/errors.h"
#include "platform/x11/event_pump.h"
#include "platform/x11/instance.h"
#include "platform/x11/message_box.h"
#include "platform/x11/screen_layout.h"
#include "platform/x11/server_claim.h"

namespace tovarin {

// Keeps the argument text; nothing touches the display until it is needed.
// The process starts as every POSIX backend's does (process_start.h: the
// standard descriptors open before anything opens a file, the signals that
// end a saver working whatever the parent handed down); the one X error
// path is in place before any request. The window's mode is read here, once:
// the host's window where XSCREENSAVER_WINDOW names one, else the saver's
// own.
X11Platform::X11Platform(int argc, char** argv) {
  commandLine_ = StartProcess(argc, argv);
  InstallXErrorPath();
  if (const char* host = std::getenv(kHostWindowVariable)) hostValue_ = host;
}

// Releases what the backend made when Main returns (after the about
// message). The display connection goes with the process: closing it would
// unload the OpenGL driver while it still holds memory.
X11Platform::~X11Platform() {
  if (display_ == nullptr) return;
  // The contexts first, while their window is there; none where OpenGL was
  // never asked for (the about box), which then is never loaded.
  if (chosenFormat_ != 0) {
    MakeGlxCurrent(display_, 0, nullptr);
    for (void* context : contexts_.Contexts()) DeleteGlxContext(display_, context);
    DeleteGlxContext(display_, spareContext_);
  }
  window_.reset();
  // The claim on the server goes with its window (the connection stays).
  if (claim_ != 0) XDestroyWindow(display_, claim_);
  XFlush(display_);
}

// One instance per user and display, or per host window under a host,
// held for the process's whole life. A preview, and a host's value that
// names no window, end at once whatever the answer: they take no lock. The
// host's window is asked about once, on a short connection of its own; the
// answer serves the window's creation too.
bool X11Platform::PrevInstance() {
  const char* display = std::getenv("DISPLAY");
  if (TakesNoLock(commandLine_)) return false;
  if (hostValue_) {
    const std::optional<std::uint32_t> id = ParseHostWindowId(*hostValue_);
    if (id) hostWindowInfo_ = InspectHostWindow(nullptr, *id);
    if (!hostWindowInfo_ || hostWindowInfo_->kind == HostWindowInfo::Kind::Missing) return false;
  }
  return instance_.PrevInstance(
      getuid(), InstanceScope(display != nullptr ? display : "",
                              hostValue_ ? std::optional<std::string_view>(*hostValue_) : std::nullopt));
}

// The arguments after the program's name, joined by single blanks.
std::string X11Platform::CommandLine() { return commandLine_; }

// Ends the process at once: no destructor, handler or exit hook runs (a
// sanitizer build checks for leaks first).
void X11Platform::End() { EndProcess(ExitCode()); }

// 0, or 1 once a failure has been told on standard error in place of a box.
int X11Platform::ExitCode() const { return failureOnStandardError_ ? 1 : 0; }

// SDL's box (message_box.h), on the display that DISPLAY names; its text
// goes to standard error where no box can be shown, and the program ends
// with 1 where there is no display at all. Under a host no box is ever
// shown: it would be stacked above the host's own windows (a screen
// locker's) and wait for an answer that no one can give; the text goes to
// standard error, where the host logs it, and when it tells why the saver
// cannot draw, the program's end is a failure.
void X11Platform::MsgBox(std::string_view text) {
  if (hostValue_) {
    WriteBoxText(text);
    if (noSurface_) failureOnStandardError_ = true;
    return;
  }
  if (!OpenDisplay()) {
    WriteBoxText(text);
    EndWithoutDisplay();
  }
  if (!ShowMessageBoxOrWrite(kApplicationTitle, text)) failureOnStandardError_ = true;
}

// The window in the mode that the start chose.
void X11Platform::CreateSaverWindow() {
  if (window_) return;
  if (hostValue_) {
    const std::uint32_t id = HostWindow::IdOrEnd(hostValue_->c_str());
    if (!OpenDisplay()) EndWithoutDisplay();
    EndIfServerClaimed(id);
    window_.emplace(std::in_place_type<HostWindow>, display_, id, hostValue_->c_str(), hostWindowInfo_);
  } else {
    if (!OpenDisplay()) EndWithoutDisplay();
    EndIfServerClaimed(std::nullopt);
    window_.emplace(std::in_place_type<OwnWindow>, display_);
  }
  // OpenGL is set up for the display with the window: Mesa loads its driver
  // while the window is new, before the pixel format is asked for.
  SetUpGlx(display_);
}

// Another saver of the user on this server (on this host window) runs: the
// program ends at once, as beside a lock that another holds, before any
// window is made. A preview never comes here.
void X11Platform::EndIfServerClaimed(std::optional<std::uint32_t> hostWindow) {
  if (ServerClaimedByAnother(display_, getuid(), hostWindow, claim_)) End();
}

unsigned long X11Platform::XWindowId() const {
  return window_ ? OnWindow([](const auto& mode) { return mode.Drawable(); }) : 0;
}

// Maps the window, raised, and gives it the keyboard focus (no grab: see
// focus_keeper.h), where it is the saver's own.
void X11Platform::ShowWindow() {
  if (window_) OnWindow([](auto& mode) { mode.Show(); });
}

// The window counts in pixels from its creation on; nothing to change.
void X11Platform::SetScaleModePixels() {}

// The client area's width in pixels.
float X11Platform::ScaleWidth() { return static_cast<float>(Area().width); }

// The client area's height in pixels.
float X11Platform::ScaleHeight() { return static_cast<float>(Area().height); }

// Where the client area lies in the drawing surface.
SurfacePoint X11Platform::ClientOrigin() { return Area().origin; }

// The client area as the window's mode has it; none before the window.
ClientArea X11Platform::Area() const {
  return window_ ? OnWindow([](const auto& mode) { return mode.Area(); }) : ClientArea{};
}

// The same handle for the window's whole life.
HDC X11Platform::GetDC() { return kDeviceContext; }

// Reads the system's queue once per pump, then hands out what the mode made
// of it, in order. Reading asks the server nothing: what has arrived is read.
std::optional<WindowEvent> X11Platform::PeekMessage() {
  if (display_ == nullptr || !window_) return std::nullopt;
  if (!pumped_) {
    instance_.KeepTrying(MonotonicMilliseconds());  // a lock that could not be taken at the start
    pumped_ = true;
    // A library (Mesa's GLX, which checks the server's shared memory with a
    // handler of its own) may have put its own X error handler in place.
    InstallXErrorPath();
    // One read, bounded, and only the server's own events (event_pump.h).
    ReadPumpEvents(display_, [&](const XEvent& event) {
      OnWindow([&](auto& mode) { mode.OnEvent(event, messages_); });
    });
    OnWindow([&](auto& mode) { mode.AfterEvents(messages_); });
    if (std::find_if(messages_.begin(), messages_.end(), [](const WindowEvent& message) {
          return message.kind == WindowEvent::Kind::Resize;
        }) != messages_.end()) {
      EndIfBeyondOpenGl();
    }
    powerOff_ = power_.Off(display_, MonotonicMilliseconds());
    XFlush(display_);
  }
  if (!messages_.empty()) {
    const WindowEvent message = messages_.front();
    messages_.pop_front();
    return message;
  }
  pumped_ = false;
  return std::nullopt;
}

// The window's visual for the request, and a context probed on it: where GLX
// cannot make one, there is no OpenGL (0), as where there is no visual. The
// probe's context is the first that wglCreateContext hands out.
int X11Platform::ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR& pfd) {
  if (hdc != kDeviceContext || !window_) return 0;
  if (chosenFormat_ != 0) return chosenFormat_;
  noSurface_ = true;
  const VisualChoice choice = OnWindow([&](auto& mode) { return mode.ChooseVisual(pfd); });
  if (choice.format == 0) return 0;
  void* probe = CreateGlxContext(display_, choice.visualId);
  if (probe == nullptr) return 0;
  OnWindow([&](auto& mode) { mode.UseVisual(choice.visualId); });
  messages_.clear();  // the window they came from may be gone
  noSurface_ = false;
  spareContext_ = probe;
  visualId_ = choice.visualId;
  chosenFormat_ = choice.format;
  return chosenFormat_;
}

// Commits the format that ChoosePixelFormat found; any other one fails.
bool X11Platform::SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& /*pfd*/) {
  if (hdc != kDeviceContext || chosenFormat_ == 0 || format != chosenFormat_) return false;
  formatSet_ = true;
  return true;
}

// A new context for the window's visual, not made current, as a handle that
// is never reused; 0 when none can be made.
HGLRC X11Platform::wglCreateContext(HDC hdc) {
  if (hdc != kDeviceContext || !formatSet_ || !contexts_.HasRoom()) return 0;
  void* context = spareContext_ != nullptr ? spareContext_ : CreateGlxContext(display_, visualId_);
  spareContext_ = nullptr;
  if (context == nullptr) return 0;
  return contexts_.Add(context);
}

// Binds the context to the window; (any, 0) leaves no context current. An
// error about a window that has gone ends the program (errors.h).
bool X11Platform::wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  if (display_ == nullptr) return false;
  if (hglrc == 0) return MakeGlxCurrent(display_, 0, nullptr);
  void* const context = contexts_.Find(hglrc);
  if (hdc != kDeviceContext || context == nullptr || !window_) return false;
  if (MakeGlxCurrent(display_, XWindowId(), context)) {
    if (!limits_) limits_ = CurrentDrawableLimits();
    EndIfBeyondOpenGl();
    return true;
  }
  EndIfWatchedWindowIsGone(display_);
  return false;
}

// The drawable's size, asked of the server, against what the context can
// draw (known once a context was current): one line and exit code 1
// beyond it, before a frame is drawn there.
void X11Platform::EndIfBeyondOpenGl() {
  if (!limits_ || !window_) return;
  const std::optional<std::pair<int, int>> size = AskWindowSize(display_, XWindowId());
  if (!size || (size->first <= limits_->first && size->second <= limits_->second)) return;
  const bool host = std::holds_alternative<HostWindow>(*window_);
  std::fprintf(stderr, "tovarin: %s is %dx%d pixels, more than OpenGL can draw here (%dx%d at most)\n",
               host ? "the host's window" : "the screen", size->first, size->second, limits_->first,
               limits_->second);
  EndProcess(1);
}

// Nothing is drawn while the window is covered whole or the monitors are
// off (display_power.h); each pump finds it out anew.
bool X11Platform::SurfaceVisible() {
  return !powerOff_ && !(window_ && OnWindow([](const auto& mode) { return mode.Covered(); }));
}

// Deletes the context, released first if it is current.
bool X11Platform::wglDeleteContext(HGLRC hglrc) {
  void* const context = contexts_.Remove(hglrc);
  if (context == nullptr) return false;
  DeleteGlxContext(display_, context);
  return true;
}

// Shows the finished back buffer of the window.
bool X11Platform::SwapBuffers(HDC hdc) {
  if (hdc != kDeviceContext || !formatSet_ || !window_) return false;
  SwapGlxBuffers(display_, XWindowId());
  return true;
}

// The monotonic clock in wrapping milliseconds.
std::uint32_t X11Platform::timeGetTime() { return MonotonicMilliseconds(); }

// Sleeps at least that long, without spinning.
// With the window there, the connection is read meanwhile (event_pump.h).
void X11Platform::Sleep(std::uint32_t milliseconds) {
  if (display_ != nullptr && window_) {
    WaitReadingEvents(display_, milliseconds);
  } else {
    SleepMilliseconds(milliseconds);
  }
}

// Opens the X display once. The environment is made quiet first, before any
// library below reads it.
bool X11Platform::OpenDisplay() {
  if (display_ != nullptr) return true;
  // Nothing below writes a file or prints on standard output.
  QuietEnvironment();
  // No X input-method server sees our keys, so none can swallow one.
  setenv("XMODIFIERS", "@im=none", 1);
  // Mesa's software rasteriser (llvmpipe) starts a thread per core unless
  // told otherwise, which makes a scene this small cost more than twice the
  // CPU a frame; drawing on our own thread costs the least. Only llvmpipe
  // reads this, so hardware drivers are untouched, and a value the user has
  // set stays. It must be set before OpenGL is loaded.
  setenv("LP_NUM_THREADS", "0", 0);
  // Where Mesa cannot load its driver, it tells so itself, in lines of its
  // own beside the saver's one: the saver's own message is the one told.
  setenv("LIBGL_DEBUG", "quiet", 1);
  // Not opened where the authority file cannot be read, and given a few
  // seconds to answer (display.h).
  display_ = OpenXDisplay(nullptr);
  if (display_ == nullptr) return false;
  // Its events are read through XCB, bounded (event_pump.h).
  TakeEventQueue(display_);
  return true;
}

}  // namespace tovarin
