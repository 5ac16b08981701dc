// The saver window's messages as the plain events of platform.h: the one
// place where a Windows message becomes a WindowEvent (the window's place on
// the screens is screen_layout.h's).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace tovarin {

// A point in the system's screen coordinates: pixels, the primary monitor's
// top left corner at (0, 0), Y growing downwards.
struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The event that one window message stands for, or nothing for a message
// that the saver does not handle (a click, a paint, a key going up):
//   WM_KEYDOWN, WM_SYSKEYDOWN -> KeyDown (the virtual-key code; Alt and F10
//                                alone included)
//   WM_MOUSEMOVE              -> MouseMove (screen pixels, signed: the
//                                message's position plus `windowOnScreen`;
//                                the buttons held as kLeftButton and the rest)
//   WM_CLOSE                  -> Close
// `shift` is the state of Shift, Ctrl and Alt when the message was sent;
// `windowOnScreen` is where the window's top left corner lies on the screen
// (the window has no frame: the system counts the message's position from
// there). A position on the screen, not in the window, so that the window
// moved or resized under a still pointer (a display change) is no move.
std::optional<WindowEvent> EventOfMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                          std::int16_t shift, ScreenPoint windowOnScreen = {});

// The saver's hold on the foreground, from its window's activation messages
// (WM_ACTIVATEAPP, WM_ACTIVATE, WM_NCACTIVATE). As Windows' own screen-saver
// library does, losing it ends the saver: another program now gets the
// keys. Only a hold once taken can be lost, so the deactivations that the
// window may see before it has first been made the active window (its
// creation, its showing) are not a loss.
class ForegroundWatch {
 public:
  // Notes one message of the window; true when it tells that the window,
  // having been the active one, no longer is.
  bool Lost(std::uint32_t message, std::uintptr_t wParam);

 private:
  bool held_ = false;
};

// The state of Shift, Ctrl and Alt at the time of the message being handled.
std::int16_t ShiftStateNow();

}  // namespace tovarin
