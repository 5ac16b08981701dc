// The Windows backend. See win32_platform.h for what it supports.
#include "platform/win32/win32_platform.h"

#include <windows.h>
// The multimedia timer; it needs <windows.h> first.
#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <string>

#include "platform/invisible_cursor.h"
#include "platform/win32/command_line.h"
#include "platform/win32/window_messages.h"

// platform.h names the pump's call PeekMessage; the system's own is called
// by its full name, PeekMessageW, below.
#undef PeekMessage

namespace tovarin {

namespace {

// The window class of the saver window, and its caption.
constexpr const wchar_t* kWindowClass = L"Tovarin.Form1";
constexpr const wchar_t* kCaption = L"Form1";
// The restored client size, in twips (1/1440 inch); never seen.
constexpr int kRestoredWidthTwips = 3675;
constexpr int kRestoredHeightTwips = 3540;
constexpr int kTwipsPerInch = 1440;

static_assert(sizeof(::PIXELFORMATDESCRIPTOR) == 40, "the request's nSize is the system's structure size");

// The request in the system's structure: every field that ours leaves out
// is zero there.
::PIXELFORMATDESCRIPTOR SystemRequest(const PIXELFORMATDESCRIPTOR& pfd) {
  ::PIXELFORMATDESCRIPTOR request{};
  request.nSize = pfd.nSize;
  request.nVersion = pfd.nVersion;
  request.dwFlags = pfd.dwFlags;
  request.iPixelType = pfd.iPixelType;
  request.cColorBits = pfd.cColorBits;
  request.cDepthBits = pfd.cDepthBits;
  request.iLayerType = pfd.iLayerType;
  return request;
}

// UTF-8 text as UTF-16 for the system's calls; a byte that is not valid
// UTF-8 shows as U+FFFD.
std::wstring Utf16Of(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

// UTF-16 text as UTF-8; a lone surrogate shows as U+FFFD.
std::string Utf8Of(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// The argument text of the process's command line (command_line.h).
std::u16string ArgumentsNow() {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return {};
  const std::u16string text(line, line + std::wcslen(line));
  return std::u16string(ArgumentText(text));
}

// The virtual screen (every monitor) and the primary monitor, as the system
// tells them now.
SaverLayout LayoutNow() {
  const MonitorRect virtualScreen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                  GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // The primary monitor's top left corner is the origin of the screen.
  const MonitorRect primary{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return CoverLayout(virtualScreen, primary);
}

// The saver window's procedure: hands each message to the backend that made
// the window, and leaves the rest to the system.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* platform = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (platform != nullptr && platform->HandleMessage(message, wParam, lParam)) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Nothing is made until it is needed.
Win32Platform::Win32Platform() = default;

// Releases what the backend made when Main returns (after the about message).
Win32Platform::~Win32Platform() {
  const std::vector<void*> contexts = contexts_.Contexts();
  if (!contexts.empty()) ::wglMakeCurrent(nullptr, nullptr);
  for (void* context : contexts) ::wglDeleteContext(static_cast<::HGLRC>(context));
  if (window_ != nullptr) DestroyWindow(static_cast<HWND>(window_));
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
  if (window_ != nullptr) {
    const HWND window = static_cast<HWND>(window_);
    // Its last messages (the loss of the foreground, the destruction) are
    // the system's alone: no event is queued for a saver that has ended.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
  ExitProcess(0);
}

// MessageBoxW: OK only, no icon, the application title as caption. Owned,
// and so modal to it, by the window that a settings request names, as
// Windows' screen-saver library owns its settings box; by none otherwise.
void Win32Platform::MsgBox(std::string_view text) {
  const std::wstring wide = Utf16Of(text);
  HWND owner = reinterpret_cast<HWND>(SettingsOwner(ArgumentsNow()));
  if (owner != nullptr && IsWindow(owner) == FALSE) owner = nullptr;
  MessageBoxW(owner, wide.c_str(), Utf16Of(kApplicationTitle).c_str(), MB_OK);
}

// The hidden saver window: its class with its own device context, the
// scroll-bar colour as background and the invisible cursor; borderless,
// topmost, no task-bar entry, at its restored size until it is shown. The
// client area that the saver sees is the primary monitor from here on.
void Win32Platform::CreateSaverWindow() {
  if (window_ != nullptr) return;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const CursorMask andMask = InvisibleCursorAndMask();
  const CursorMask xorMask = InvisibleCursorXorMask();
  cursor_ = CreateCursor(instance, 0, 0, kCursorSize, kCursorSize, andMask.data(), xorMask.data());

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = static_cast<HCURSOR>(cursor_);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_SCROLLBAR);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);

  ::HDC screen = ::GetDC(nullptr);
  const int dpiX = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  const int dpiY = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  const int width = MulDiv(kRestoredWidthTwips, dpiX, kTwipsPerInch);
  const int height = MulDiv(kRestoredHeightTwips, dpiY, kTwipsPerInch);

  const HWND window =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kWindowClass, kCaption, WS_POPUP, CW_USEDEFAULT,
                      CW_USEDEFAULT, width, height, nullptr, nullptr, instance, this);
  if (window == nullptr) {
    MsgBox("Tovarin: the saver window cannot be created.");
    ExitProcess(1);
  }
  window_ = window;
  dc_ = ::GetDC(window);  // CS_OWNDC: the same context for the window's life, never released
  layout_ = LayoutNow();
}

// Shows the window over the whole virtual screen, every monitor, in front,
// with the keyboard.
void Win32Platform::ShowWindow() {
  if (window_ == nullptr) return;
  const HWND window = static_cast<HWND>(window_);
  layout_ = LayoutNow();
  const MonitorRect& cover = layout_.window;
  // Placed and sized while still hidden, then shown in that place: the
  // window at its restored size is never on the screen (a move, size and
  // show in one call may show it at the old size first).
  SetWindowPos(window, HWND_TOPMOST, cover.x, cover.y, cover.width, cover.height, SWP_NOACTIVATE);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  shown_ = true;
  SetForegroundWindow(window);
  SetFocus(window);
  UpdateWindow(window);
}

// After a display change: the window covers the new virtual screen, and the
// saver is told that its client area (the primary monitor) may have changed.
// The window keeps its place in front and its activation.
void Win32Platform::CoverScreenAgain() {
  layout_ = LayoutNow();
  if (shown_) {
    const MonitorRect& cover = layout_.window;
    SetWindowPos(static_cast<HWND>(window_), HWND_TOPMOST, cover.x, cover.y, cover.width, cover.height,
                 SWP_NOACTIVATE);
  }
  events_.push_back(WindowEvent{WindowEvent::Kind::Resize});
}

// The client area counts in pixels from the window's creation on.
void Win32Platform::SetScaleModePixels() {}

// The client area's width in pixels: the primary monitor's.
float Win32Platform::ScaleWidth() {
  if (window_ == nullptr) return 0;
  return static_cast<float>(layout_.client.width);
}

// The client area's height in pixels: the primary monitor's.
float Win32Platform::ScaleHeight() {
  if (window_ == nullptr) return 0;
  return static_cast<float>(layout_.client.height);
}

// The primary monitor's place in the window, which covers every monitor.
SurfacePoint Win32Platform::ClientOrigin() {
  if (window_ == nullptr) return {};
  return OriginInScreen(layout_.client, layout_.window.height);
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
  const ::PIXELFORMATDESCRIPTOR request = SystemRequest(pfd);
  return ::ChoosePixelFormat(static_cast<::HDC>(dc_), &request);
}

// Sets the format on the window's context, with the same request.
bool Win32Platform::SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& pfd) {
  if (hdc != kDeviceContext || dc_ == nullptr) return false;
  const ::PIXELFORMATDESCRIPTOR request = SystemRequest(pfd);
  return ::SetPixelFormat(static_cast<::HDC>(dc_), format, &request) != FALSE;
}

// A new context for the window, as a handle that is never reused; 0 on failure.
HGLRC Win32Platform::wglCreateContext(HDC hdc) {
  if (hdc != kDeviceContext || dc_ == nullptr || !contexts_.HasRoom()) return 0;
  return contexts_.Add(::wglCreateContext(static_cast<::HDC>(dc_)));
}

// Binds the context to the window's device context; (0, 0) leaves none current.
bool Win32Platform::wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  if (hglrc == 0) return ::wglMakeCurrent(nullptr, nullptr) != FALSE;
  void* const context = contexts_.Find(hglrc);
  if (hdc != kDeviceContext || dc_ == nullptr || context == nullptr) return false;
  return ::wglMakeCurrent(static_cast<::HDC>(dc_), static_cast<::HGLRC>(context)) != FALSE;
}

// Deletes the context; the system releases it first if it is current.
bool Win32Platform::wglDeleteContext(HGLRC hglrc) {
  void* const context = contexts_.Remove(hglrc);
  if (context == nullptr) return false;
  return ::wglDeleteContext(static_cast<::HGLRC>(context)) != FALSE;
}

// Shows the finished back buffer.
bool Win32Platform::SwapBuffers(HDC hdc) {
  if (hdc != kDeviceContext || dc_ == nullptr) return false;
  return ::SwapBuffers(static_cast<::HDC>(dc_)) != FALSE;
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
