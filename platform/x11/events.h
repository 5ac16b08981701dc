// How X's events of the saver's own window become the saver window's
// messages. Used by the backend's pump; kept apart so that the mapping is
// tested on its own.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

// Xlib's event, named without Xlib's header and its macros.
union _XEvent;

namespace tovarin {

// Shift, Ctrl and Alt as the handlers count them (kShiftMask, kCtrlMask,
// kAltMask), from an X event's key-and-button state: either side of the
// keyboard counts, and Alt is the first modifier, as X maps it.
std::int16_t ShiftFromX(unsigned int state);

// A pointer position on the screen, from an X pointer event (motion, or the
// pointer entering the window) of the saver's own window, or a reading of
// the pointer: the position in the screen's pixels (which are the window's,
// since the window covers the screen from its origin), the buttons held
// (left 1, right 2, middle 4) and Shift, Ctrl and Alt, all from the state.
// The screen's position, not the window's, so that a window moved, resized
// or made again under a still pointer is no move.
WindowEvent PointerMoveFromX(double xRoot, double yRoot, unsigned int state);

// The message for one of X's events of the saver's own window `window`, or
// nothing for an event that the saver does not handle (a click alone, a key
// going up, for instance):
//   a key went down (any key, modifiers alone included)  -> KeyDown
//   the pointer moved over the window, on its screen     -> MouseMove
//   the pointer entered it, where `enterCounts` (not on Xwayland, where the
//     position at which the pointer enters a newly mapped window may be an
//     old one, which the compositor's true one then replaces as if the
//     pointer had jumped)                                -> MouseMove
//   the window manager closes the window (WM_DELETE_WINDOW, the atom
//     `deleteWindow` of WM_PROTOCOLS `protocols`)        -> Close
// No input method sees the keys: the key itself travels as X's key code.
std::optional<WindowEvent> TranslateEvent(const _XEvent& event, unsigned long window, bool enterCounts,
                                          unsigned long protocols, unsigned long deleteWindow);

// The keys that went down between two readings of the keyboard's state (X's
// 32-byte key map): a key that was already held at the first reading, and
// is held still, went nowhere.
bool KeyWentDown(const char (&before)[32], const char (&now)[32]);

}  // namespace tovarin
