#include "platform/win32/events.h"

#include <windows.h>
#include <windowsx.h>

namespace tovarin {

namespace {

// The one message of the activation trio that a change of the foreground
// brings: true for a window made active, false for one that no longer is,
// nothing for any other message.
std::optional<bool> ActivationOf(std::uint32_t message, std::uintptr_t wParam) {
  switch (message) {
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
      return wParam != FALSE;
    case WM_ACTIVATE:
      // The low word: WA_INACTIVE, WA_ACTIVE or WA_CLICKACTIVE; the high
      // word says whether the window is minimised.
      return LOWORD(wParam) != WA_INACTIVE;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<WindowEvent> EventOfMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                          std::int16_t shift, ScreenPoint windowOnScreen) {
  WindowEvent event;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      event.kind = WindowEvent::Kind::KeyDown;
      event.KeyCode = static_cast<std::int16_t>(wParam & 0xFF);
      event.Shift = shift;
      return event;
    case WM_MOUSEMOVE: {
      event.kind = WindowEvent::Kind::MouseMove;
      const auto l = static_cast<LPARAM>(lParam);
      // In 64 bits: a position and an offset each within 32 bits.
      event.X = static_cast<float>(static_cast<long long>(GET_X_LPARAM(l)) + windowOnScreen.x);
      event.Y = static_cast<float>(static_cast<long long>(GET_Y_LPARAM(l)) + windowOnScreen.y);
      std::int16_t button = 0;
      if ((wParam & MK_LBUTTON) != 0) button |= kLeftButton;
      if ((wParam & MK_RBUTTON) != 0) button |= kRightButton;
      if ((wParam & MK_MBUTTON) != 0) button |= kMiddleButton;
      event.Button = button;
      event.Shift = shift;
      return event;
    }
    case WM_CLOSE:
      event.kind = WindowEvent::Kind::Close;
      return event;
    default:
      return std::nullopt;
  }
}

bool ForegroundWatch::Lost(std::uint32_t message, std::uintptr_t wParam) {
  const std::optional<bool> active = ActivationOf(message, wParam);
  if (!active) return false;
  if (*active) {
    held_ = true;
    return false;
  }
  return held_;
}

std::int16_t ShiftStateNow() {
  std::int16_t shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= kShiftMask;
  if (GetKeyState(VK_CONTROL) < 0) shift |= kCtrlMask;
  if (GetKeyState(VK_MENU) < 0) shift |= kAltMask;
  return shift;
}

}  // namespace tovarin
