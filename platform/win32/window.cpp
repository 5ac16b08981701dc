#include "platform/win32/window.h"

#include <windows.h>
// platform.h names the pump's call PeekMessage; the system's macro of that
// name would rename it in the backend's class below.
#undef PeekMessage

#include "platform/invisible_cursor.h"
#include "platform/win32/win32_platform.h"

namespace tovarin {

namespace {

// The window class of the saver window, and its caption.
constexpr const wchar_t* kWindowClass = L"Tovarin.Form1";
constexpr const wchar_t* kCaption = L"Form1";
// The restored client size, in twips (1/1440 inch); never seen.
constexpr int kRestoredWidthTwips = 3675;
constexpr int kRestoredHeightTwips = 3540;
constexpr int kTwipsPerInch = 1440;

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

SaverWindow CreateHiddenSaverWindow(Win32Platform* platform) {
  SaverWindow made;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const CursorMask andMask = InvisibleCursorAndMask();
  const CursorMask xorMask = InvisibleCursorXorMask();
  made.cursor = CreateCursor(instance, 0, 0, kCursorSize, kCursorSize, andMask.data(), xorMask.data());

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = static_cast<HCURSOR>(made.cursor);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_SCROLLBAR);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);

  ::HDC screen = ::GetDC(nullptr);
  const int dpiX = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  const int dpiY = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  const int width = MulDiv(kRestoredWidthTwips, dpiX, kTwipsPerInch);
  const int height = MulDiv(kRestoredHeightTwips, dpiY, kTwipsPerInch);

  made.window =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kWindowClass, kCaption, WS_POPUP, CW_USEDEFAULT,
                      CW_USEDEFAULT, width, height, nullptr, nullptr, instance, platform);
  return made;
}

void PlaceSaverWindow(void* window, const MonitorRect& cover) {
  SetWindowPos(static_cast<HWND>(window), HWND_TOPMOST, cover.x, cover.y, cover.width, cover.height,
               SWP_NOACTIVATE);
}

// A move, size and show in one call may show the window at the old size
// first: placed and sized while hidden, then shown in that place.
void ShowSaverWindow(void* window, const MonitorRect& cover) {
  const HWND handle = static_cast<HWND>(window);
  PlaceSaverWindow(window, cover);
  SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void BringSaverWindowToFront(void* window) {
  const HWND handle = static_cast<HWND>(window);
  SetForegroundWindow(handle);
  SetFocus(handle);
  UpdateWindow(handle);
}

// Quietly: its last messages (the loss of the foreground, the destruction)
// are the system's alone, so no event is queued for a saver that has ended.
void DestroySaverWindow(void* window, bool quietly) {
  const HWND handle = static_cast<HWND>(window);
  if (quietly) SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
  DestroyWindow(handle);
}

}  // namespace tovarin
