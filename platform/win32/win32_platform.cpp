// The Windows backend. See win32_platform.h for what it supports.
#include "platform/win32/win32_platform.h"

#include <windows.h>
// The multimedia timer; it needs <windows.h> first.
#include <mmsystem.h>

#include <algorithm>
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

// Maximised, the window covers its whole monitor, the task bar included,
// with or without a caption (which it does not have).
void CoverMonitor(HWND window, MINMAXINFO& limits) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  const RECT& full = monitor.rcMonitor;
  const RECT& work = monitor.rcWork;
  limits.ptMaxPosition = {full.left - work.left, full.top - work.top};
  limits.ptMaxSize = {full.right - full.left, full.bottom - full.top};
  limits.ptMaxTrackSize = limits.ptMaxSize;
}

// The saver window's procedure: hands each message to the backend that made
// the window, and leaves the rest to the system.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message == WM_GETMINMAXINFO) {
    CoverMonitor(window, *reinterpret_cast<MINMAXINFO*>(lParam));
    return 0;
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
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return {};
  const std::u16string text(line, line + std::wcslen(line));
  const std::u16string_view arguments = ArgumentText(text);
  return Utf8Of(std::wstring(arguments.begin(), arguments.end()));
}

// Ends the process at once: nothing of ours runs after it.
void Win32Platform::End() { ExitProcess(0); }

// MessageBoxW: OK only, no icon, the application title as caption.
void Win32Platform::MsgBox(std::string_view text) {
  const std::wstring wide = Utf16Of(text);
  MessageBoxW(nullptr, wide.c_str(), Utf16Of(kApplicationTitle).c_str(), MB_OK);
}

// The hidden saver window: its class with its own device context, the
// scroll-bar colour as background and the invisible cursor; borderless,
// topmost, no task-bar entry, at its restored size until it is shown.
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
}

// Shows the window maximised, in front, with the keyboard.
void Win32Platform::ShowWindow() {
  if (window_ == nullptr) return;
  const HWND window = static_cast<HWND>(window_);
  ::ShowWindow(window, SW_SHOWMAXIMIZED);
  SetForegroundWindow(window);
  SetFocus(window);
  UpdateWindow(window);
}

// The client area counts in pixels from the window's creation on.
void Win32Platform::SetScaleModePixels() {}

// The client area's width in pixels.
float Win32Platform::ScaleWidth() {
  RECT client{};
  if (window_ == nullptr || !GetClientRect(static_cast<HWND>(window_), &client)) return 0;
  return static_cast<float>(client.right - client.left);
}

// The client area's height in pixels.
float Win32Platform::ScaleHeight() {
  RECT client{};
  if (window_ == nullptr || !GetClientRect(static_cast<HWND>(window_), &client)) return 0;
  return static_cast<float>(client.bottom - client.top);
}

// The window is its own client area, over one monitor.
SurfacePoint Win32Platform::ClientOrigin() { return {}; }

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
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return std::nullopt;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Queues the saver's events. Keys are the saver's alone: the system's
// handling of a system key (Alt+F4, the F10 menu) is left out.
bool Win32Platform::HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  const std::optional<WindowEvent> event = EventOfMessage(message, wParam, lParam, ShiftStateNow());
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
bool Win32Platform::GlutDisplayOpens() { return true; }

}  // namespace tovarin
