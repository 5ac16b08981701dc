// How SDL's events become the saver window's messages. Used by the real
// backend's pump; kept apart so that the mapping is tested on its own.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace tovarin {

// Shift, Ctrl and Alt as the handlers count them: 1, 2 and 4.
std::int16_t ShiftState(Uint16 mod);

// The mouse buttons held, as the handlers count them: left 1, right 2, middle 4.
std::int16_t ButtonState(Uint32 state);

// The message for one SDL event, or nothing for an event that the saver does
// not handle (a click alone, for instance). `modState` is the keyboard's
// modifier state when the event is read, for the events that carry none.
//   key down (any key, modifiers alone included)    -> KeyDown
//   text input or editing (an input method at work)  -> KeyDown
//   pointer motion                                   -> MouseMove, client pixels
//   quit, or the window manager closing the window   -> Close
std::optional<WindowEvent> TranslateEvent(const SDL_Event& event, Uint16 modState);

}  // namespace tovarin
