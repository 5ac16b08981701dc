// The native Wayland backend. See wayland_platform.h for what it supports.
#include "platform/wayland/wayland_platform.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdlib>

#include "platform/posix/clock.h"
#include "platform/posix/process_end.h"
#include "platform/posix/process_start.h"
#include "platform/posix/quiet_environment.h"
#include "platform/wayland/errors.h"
#include "platform/wayland/instance.h"
#include "platform/x11/message_box.h"

namespace tovarin {

namespace {

// libwayland's messages go nowhere: each fault has the saver's own line.
void IgnoreWaylandLog(const char* /*format*/, va_list /*arguments*/) {}

}  // namespace

// Keeps the argument text; nothing touches the compositor until it is
// needed. The process is set up as on X11.
WaylandPlatform::WaylandPlatform(int argc, char** argv) { commandLine_ = StartProcess(argc, argv); }

// What Main leaves when it returns (after the about message): nothing of
// the compositor's, which the about message never connects to.
WaylandPlatform::~WaylandPlatform() {
  if (display_ == nullptr) return;
  egl_.MakeCurrent(EGL_NO_CONTEXT);
  for (void* context : contexts_.Contexts()) egl_.DeleteContext(static_cast<EGLContext>(context));
}

// One instance per user and compositor (its socket's path); a preview takes
// no lock.
bool WaylandPlatform::PrevInstance() {
  if (TakesNoLock(commandLine_)) return false;
  const std::string path = WaylandSocketPath(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
  return instance_.PrevInstance(getuid(), WaylandScope(path));
}

std::string WaylandPlatform::CommandLine() { return commandLine_; }

void WaylandPlatform::End() { EndProcess(ExitCode()); }

int WaylandPlatform::ExitCode() const { return failureOnStandardError_ ? 1 : 0; }

// SDL's box through its Wayland driver, else its X11 one; the text on
// standard error where neither can show it, and the end is then a failure.
void WaylandPlatform::MsgBox(std::string_view text) {
  QuietEnvironment();
  if (!ShowMessageBoxOrWrite(kApplicationTitle, text, "wayland,x11")) failureOnStandardError_ = true;
}

void WaylandPlatform::CreateSaverWindow() {
  if (window_) return;
  Connect();
  window_ = std::make_unique<SaverWindow>(display_, messages_, [this]() { egl_.Detach(); });
}

// The outputs are covered; the drawing one shows its first frame with the
// first swap.
void WaylandPlatform::ShowWindow() {
  if (window_) window_->Show();
}

void WaylandPlatform::SetScaleModePixels() {}

float WaylandPlatform::ScaleWidth() { return window_ ? static_cast<float>(window_->DrawingWidth()) : 0.0f; }

float WaylandPlatform::ScaleHeight() { return window_ ? static_cast<float>(window_->DrawingHeight()) : 0.0f; }

// The client area is the whole drawing surface.
SurfacePoint WaylandPlatform::ClientOrigin() { return SurfacePoint{}; }

HDC WaylandPlatform::GetDC() { return kDeviceContext; }

// Reads the compositor's events once per pump, then hands out what they
// made, in order.
std::optional<WindowEvent> WaylandPlatform::PeekMessage() {
  if (display_ == nullptr || !window_) return std::nullopt;
  if (!pumped_) {
    instance_.KeepTrying(MonotonicMilliseconds());
    pumped_ = true;
    Pump();
  }
  if (!messages_.empty()) {
    const WindowEvent message = messages_.front();
    messages_.pop_front();
    return message;
  }
  pumped_ = false;
  return std::nullopt;
}

// What has arrived is read and dispatched; nothing waits. A drawing output
// that went moves the model to another (a resize for the saver), or ends
// the saver where none is left.
void WaylandPlatform::Pump() {
  while (wl_display_prepare_read(display_) != 0)
    CheckConnection(display_, wl_display_dispatch_pending(display_));
  CheckConnection(display_, wl_display_flush(display_));
  pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&readable, 1, 0) > 0) {
    CheckConnection(display_, wl_display_read_events(display_));
  } else {
    wl_display_cancel_read(display_);
  }
  CheckConnection(display_, wl_display_dispatch_pending(display_));
  if (window_->Update()) {
    if (window_->DrawingSurface() != nullptr) {
      AttachDrawing();
      messages_.push_back(WindowEvent{WindowEvent::Kind::Resize});
    } else if (!window_->HasOutputs()) {
      messages_.push_back(WindowEvent{WindowEvent::Kind::Close});
    }
  }
  if (window_->TakeResize()) {
    egl_.Resize(window_->DrawingWidth(), window_->DrawingHeight());
    messages_.push_back(WindowEvent{WindowEvent::Kind::Resize});
  }
}

// The drawing surface on the window's drawing wl_surface, with the context
// that was current bound to it again.
void WaylandPlatform::AttachDrawing() {
  if (!formatSet_ || window_->DrawingSurface() == nullptr) return;
  egl_.Detach();
  if (!egl_.Attach(window_->DrawingSurface(), window_->DrawingWidth(), window_->DrawingHeight())) return;
  if (egl_.Current() != EGL_NO_CONTEXT) egl_.MakeCurrent(egl_.Current());
}

int WaylandPlatform::ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR& pfd) {
  if (hdc != kDeviceContext || !window_) return 0;
  if (chosenFormat_ != 0) return chosenFormat_;
  chosenFormat_ = egl_.Choose(display_, pfd);
  return chosenFormat_;
}

// Commits the format that ChoosePixelFormat found and makes the drawing
// surface with it; any other format fails.
bool WaylandPlatform::SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& /*pfd*/) {
  if (hdc != kDeviceContext || chosenFormat_ == 0 || format != chosenFormat_) return false;
  if (formatSet_) return true;
  formatSet_ = true;
  AttachDrawing();
  return true;
}

HGLRC WaylandPlatform::wglCreateContext(HDC hdc) {
  if (hdc != kDeviceContext || !formatSet_ || !contexts_.HasRoom()) return 0;
  const EGLContext context = egl_.NewContext();
  if (context == EGL_NO_CONTEXT) return 0;
  return contexts_.Add(context);
}

bool WaylandPlatform::wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  if (display_ == nullptr) return false;
  if (hglrc == 0) return egl_.MakeCurrent(EGL_NO_CONTEXT);
  void* const context = contexts_.Find(hglrc);
  if (hdc != kDeviceContext || context == nullptr) return false;
  return egl_.MakeCurrent(static_cast<EGLContext>(context));
}

bool WaylandPlatform::wglDeleteContext(HGLRC hglrc) {
  void* const context = contexts_.Remove(hglrc);
  if (context == nullptr) return false;
  egl_.DeleteContext(static_cast<EGLContext>(context));
  return true;
}

// Swaps only when the compositor has asked for a frame since the last swap:
// a frame that it would not show is not sent. A swap that fails on a
// broken connection ends the saver with the connection's line.
bool WaylandPlatform::SwapBuffers(HDC hdc) {
  if (hdc != kDeviceContext || !formatSet_ || !window_ || !egl_.Attached()) return false;
  if (!window_->FrameWanted()) return true;
  if (egl_.Swap()) return true;
  if (wl_display_get_error(display_) != 0) EndOnConnectionFault(display_);
  return false;
}

// A frame is drawn only when the compositor would show it: while it sends
// no frame callback for the drawing surface (hidden under a lock, its output
// powered off) the passes go on without drawing.
bool WaylandPlatform::SurfaceVisible() { return window_ && window_->FrameAnswered(); }

std::uint32_t WaylandPlatform::timeGetTime() { return MonotonicMilliseconds(); }

void WaylandPlatform::Sleep(std::uint32_t milliseconds) { SleepMilliseconds(milliseconds); }

void WaylandPlatform::Connect() {
  if (display_ != nullptr) return;
  // Nothing below writes a file or prints on standard output.
  QuietEnvironment();
  // As on X11: llvmpipe draws on the saver's own thread, which costs the
  // least for a scene this small; Mesa's own lines about a driver that it
  // cannot load give way to the saver's one.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("LIBGL_DEBUG", "quiet", 1);
  setenv("EGL_LOG_LEVEL", "fatal", 0);
  // libwayland's own messages would stand beside the saver's one line.
  wl_log_set_handler_client(IgnoreWaylandLog);
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string line = "cannot connect to the Wayland compositor ";
    line += name != nullptr ? std::string("\"") + name + "\"" : std::string("(WAYLAND_DISPLAY is not set)");
    if (runtime == nullptr || *runtime == '\0') line += ": XDG_RUNTIME_DIR is not set";
    EndWithLine(line);
  }
}

}  // namespace tovarin
