// The saver window's messages as the plain events of platform.h: the one
// place where a Windows message becomes a WindowEvent.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace tovarin {

// The event that one window message stands for, or nothing for a message
// that the saver does not handle (a click, a paint, a key going up):
//   WM_KEYDOWN, WM_SYSKEYDOWN -> KeyDown (the virtual-key code; Alt and F10
//                                alone included)
//   WM_MOUSEMOVE              -> MouseMove (client pixels, signed; the
//                                buttons held as kLeftButton and the rest)
//   WM_CLOSE                  -> Close
// `shift` is the state of Shift, Ctrl and Alt when the message was sent.
std::optional<WindowEvent> EventOfMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                          std::int16_t shift);

// The state of Shift, Ctrl and Alt at the time of the message being handled.
std::int16_t ShiftStateNow();

}  // namespace tovarin
