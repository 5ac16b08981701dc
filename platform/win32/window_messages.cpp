/*
 * Translates key, mouse-move and close messages in a single switch that works from its arguments
 * alone; the modifier keys are read separately and handed in by the caller.
 */
#include "platform/win32/window_messages.h"

#include <windows.h>
#include <windowsx.h>

namespace tovarin {

std::optional<WindowEvent> EventOfMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                          std::int16_t shift) {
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
      // Each 16-bit half is read as signed, so a low word of 0xFFFF gives X = -1, not 65535.
      event.X = static_cast<float>(GET_X_LPARAM(l));
      event.Y = static_cast<float>(GET_Y_LPARAM(l));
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

std::int16_t ShiftStateNow() {
  std::int16_t shift = 0;
  // The high bit of the result marks a key that is down, which makes the value negative; a toggled
  // key that is up gives 1 and does not count.
  if (GetKeyState(VK_SHIFT) < 0) shift |= kShiftMask;
  if (GetKeyState(VK_CONTROL) < 0) shift |= kCtrlMask;
  if (GetKeyState(VK_MENU) < 0) shift |= kAltMask;
  return shift;
}

}  // namespace tovarin
