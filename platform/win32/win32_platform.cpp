// The Windows backend. See win32_platform.h for what it supports.
#include "platform/win32/win32_platform.h"

#include <windows.h>
// The multimedia timer; it needs <windows.h> first.
#include <mmsystem.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/win32/command_line.h"
#include "platform/win32/context.h"
#include "platform/win32/message_box.h"
#include "platform/win32/window.h"

// platform.h names the pump's call PeekMessage; the system's own is called
// by its full name, PeekMessageW, below.
#undef PeekMessage

namespace tovarin {

namespace {

// UTF-16 text as UTF-8; a lone surrogate shows as U+FFFD.
std::string Utf8Of(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// The program's own file name, as the system loaded it ("" if it cannot
// tell): the buffer grows until the whole name fits.
std::u16string ModuleNameNow() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(name.size());
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), size);
    if (length == 0) return {};
    if (length < size) return std::u16string(name.data(), name.data() + length);
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);
  }
}

// The argument text of the process's command line (command_line.h).
std::u16string ArgumentsNow() {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return {};
  const std::u16string text(line, line + std::wcslen(line));
  return std::u16string(ArgumentText(text, ModuleNameNow()));
}

}  // namespace

// Nothing is made until it is needed.
Win32Platform::Win32Platform() = default;

// Releases what the backend made when Main returns (after the about message).
Win32Platform::~Win32Platform() {
  const std::vector<void*> contexts = contexts_.Contexts();
  if (!contexts.empty()) MakeWglCurrent(nullptr, nullptr);
  for (void* context : contexts) DeleteWglContext(context);
  if (window_ != nullptr) DestroySaverWindow(window_, false);
  if (cursor_ != nullptr) DestroyCursor(static_cast<HCURSOR>(cursor_));
}

// A named mutex in the session's namespace, held for the process's life.
bool Win32Platform::PrevInstance() { return instance_.PrevInstance(); }

// What follows the program's name, as Windows splits it off, in UTF-8.
std::string Win32Platform::CommandLine() {
  const std::u16string arguments = ArgumentsNow();
  return Utf8Of(std::wstring(arguments.begin(), arguments.end()));
}

// Ends the process at once: nothing of ours runs after it. The saver's
// window goes first, so that the system hands the foreground back to the
// window that had it before the saver (the user's next key reaches it).
void Win32Platform::End() {
  // Its last messages (the loss of the foreground, the destruction) are the
  // system's alone: no event is queued for a saver that has ended.
  if (window_ != nullptr) DestroySaverWindow(window_, true);
  ExitProcess(0);
}

// MessageBoxW: OK only, no icon, the application title as caption. Owned,
// and so modal to it, by the window that a settings request names, as
// Windows' screen-saver library owns its settings box; by none otherwise.
void Win32Platform::MsgBox(std::string_view text) {
  ShowMessageBox(reinterpret_cast<void*>(SettingsOwner(ArgumentsNow())), kApplicationTitle, text);
}

// The hidden saver window: its class with its own device context, the
// scroll-bar colour as background and the invisible cursor; borderless,
// topmost, no task-bar entry, at its restored size until it is shown. The
// client area that the saver sees is the primary monitor from here on.
void Win32Platform::CreateSaverWindow() {
  if (window_ != nullptr) return;
  const SaverWindow made = CreateHiddenSaverWindow(this);
  cursor_ = made.cursor;
  if (made.window == nullptr) {
    MsgBox("Tovarin: the saver window cannot be created.");
    ExitProcess(1);
  }
  window_ = made.window;
  dc_ = ::GetDC(
      static_cast<HWND>(window_));  // CS_OWNDC: the same context for the window's life, never released
  layout_ = ScreenCoverNow();
}

// Shows the window over the whole virtual screen, every monitor, in front,
// with the keyboard.
void Win32Platform::ShowWindow() {
  if (window_ == nullptr) return;
  layout_ = ScreenCoverNow();
  ShowSaverWindow(window_, layout_.window);
  shown_ = true;
  BringSaverWindowToFront(window_);
}

// After a display change: the window covers the new virtual screen, and the
// saver is told that its client area (the primary monitor) may have changed.
// The window keeps its place in front and its activation.
void Win32Platform::CoverScreenAgain() {
  layout_ = ScreenCoverNow();
  if (shown_) PlaceSaverWindow(window_, layout_.window);
  events_.push_back(WindowEvent{WindowEvent::Kind::Resize});
}

// The client area counts in pixels from the window's creation on.
void Win32Platform::SetScaleModePixels() {}

// The client area's width in pixels: the primary monitor's.
float Win32Platform::ScaleWidth() { return static_cast<float>(Area().width); }

// The client area's height in pixels: the primary monitor's.
float Win32Platform::ScaleHeight() { return static_cast<float>(Area().height); }

// The primary monitor's place in the window, which covers every monitor.
SurfacePoint Win32Platform::ClientOrigin() { return Area().origin; }

// The client area as the screens lie; none before the window.
ClientArea Win32Platform::Area() const {
  return window_ != nullptr ? PrimaryClientArea(layout_) : ClientArea{};
}

// The same handle for the window's whole life.
HDC Win32Platform::GetDC() { return kDeviceContext; }

// Hands out the events that dispatching has queued; when none is left,
// takes the next message off the thread's queue (PM_REMOVE), translates and
// dispatches it, until the queue is empty.
std::optional<WindowEvent> Win32Platform::PeekMessage() {
  for (;;) {
    if (nextEvent_ < events_.size()) return events_[nextEvent_++];
    events_.clear();
    nextEvent_ = 0;
    MSG message;
    // Messages sent to the window (an activation, a display change) are
    // handled inside the peek, even when it finds nothing posted.
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (events_.empty()) return std::nullopt;
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Queues the saver's events. Keys are the saver's alone: the system's
// handling of a system key (Alt+F4, the F10 menu) is left out. The loss of
// the foreground closes the saver, and a display change has the window
// cover the screens again; the system handles both messages as well.
bool Win32Platform::HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (foreground_.Lost(message, wParam)) {
    events_.push_back(WindowEvent{WindowEvent::Kind::Close});
    return false;
  }
  if (message == WM_DISPLAYCHANGE) {
    CoverScreenAgain();
    return false;
  }
  POINT corner{0, 0};
  if (message == WM_MOUSEMOVE && window_ != nullptr) ClientToScreen(static_cast<HWND>(window_), &corner);
  const std::optional<WindowEvent> event =
      EventOfMessage(message, wParam, lParam, ShiftStateNow(), ScreenPoint{corner.x, corner.y});
  if (!event) return false;
  events_.push_back(*event);
  return event->kind != WindowEvent::Kind::MouseMove;
}

// The system's closest pixel format to the request, on the window's context.
int Win32Platform::ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR& pfd) {
  if (hdc != kDeviceContext || dc_ == nullptr) return 0;
  return ChooseWglFormat(dc_, pfd);
}

// Sets the format on the window's context, with the same request.
bool Win32Platform::SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& pfd) {
  if (hdc != kDeviceContext || dc_ == nullptr) return false;
  return SetWglFormat(dc_, format, pfd);
}

// A new context for the window, as a handle that is never reused; 0 on failure.
HGLRC Win32Platform::wglCreateContext(HDC hdc) {
  if (hdc != kDeviceContext || dc_ == nullptr || !contexts_.HasRoom()) return 0;
  return contexts_.Add(CreateWglContext(dc_));
}

// Binds the context to the window's device context; (0, 0) leaves none current.
bool Win32Platform::wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  if (hglrc == 0) return MakeWglCurrent(nullptr, nullptr);
  void* const context = contexts_.Find(hglrc);
  if (hdc != kDeviceContext || dc_ == nullptr || context == nullptr) return false;
  return MakeWglCurrent(dc_, context);
}

// Deletes the context; the system releases it first if it is current.
bool Win32Platform::wglDeleteContext(HGLRC hglrc) {
  void* const context = contexts_.Remove(hglrc);
  if (context == nullptr) return false;
  return DeleteWglContext(context);
}

// Shows the finished back buffer.
bool Win32Platform::SwapBuffers(HDC hdc) {
  if (hdc != kDeviceContext || dc_ == nullptr) return false;
  return SwapWglBuffers(dc_);
}

// The multimedia timer: milliseconds since the system started, wrapping.
std::uint32_t Win32Platform::timeGetTime() { return ::timeGetTime(); }

// The system's sleep.
void Win32Platform::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

// freeglut for Windows opens no display in glutInit (it registers its window
// class and reads the screen's size), so nothing there can end the process.
// It does read DISPLAY, as on X11, and takes a name found there for a device
// to open (under Wine, which passes the X display's name on, it cannot, and
// says so on standard error): the process's own environment loses DISPLAY
// first, so that freeglut measures the screen itself.
bool Win32Platform::GlutDisplayOpens() {
  _putenv("DISPLAY=");
  return true;
}

// freeglut for Windows opens no connection of its own, and its window class
// is registered by the thread that initialises it: GLUT is initialised on the
// window's own thread.
bool Win32Platform::GlutInitOnOwnThread() { return false; }

// The desktop composes every window on Windows and tells a covered one
// nothing cheaply: every frame is drawn.
bool Win32Platform::SurfaceVisible() { return true; }

}  // namespace tovarin
