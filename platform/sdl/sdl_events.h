// How SDL's events become the saver window's messages. Used by the real
// backend's pump; kept apart so that the mapping is tested on its own.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace tovarin {

// Shift, Ctrl and Alt as the handlers count them (kShiftMask, kCtrlMask, kAltMask).
std::int16_t ShiftState(Uint16 mod);

// A pointer position on the screen, from an X pointer event (motion, or the
// pointer entering the window) of the saver's own window: the position in
// the screen's pixels (which are the window's, since the window covers the
// screen from its origin), the buttons held (left 1, right 2, middle 4) and
// Shift, Ctrl and Alt, all from the event's own key-and-button state. The
// screen's position, not the window's, so that a window moved, resized or
// made again under a still pointer is no move.
WindowEvent PointerMoveFromX(double xRoot, double yRoot, unsigned int state);

// The message for one SDL event, or nothing for an event that the saver does
// not handle (a click alone, for instance). `modState` is the keyboard's
// modifier state when the event is read, for the events that carry none.
//   key down (any key, modifiers alone included)    -> KeyDown
//   text input or editing (an input method at work)  -> KeyDown
//   (pointer motion comes from X itself: PointerMoveFromX)
//   quit, or the window manager closing the window   -> Close
std::optional<WindowEvent> TranslateEvent(const SDL_Event& event, Uint16 modState);

}  // namespace tovarin
