// How SDL's events, and X's own pointer events of the saver window, become
// the saver window's messages. Used by the real backend's pump; kept apart
// so that the mapping is tested on its own.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

// SDL's and Xlib's types, named without their headers and Xlib's macros.
union SDL_Event;
struct _XDisplay;
union _XEvent;

namespace tovarin {

// Shift, Ctrl and Alt as the handlers count them (kShiftMask, kCtrlMask, kAltMask).
std::int16_t ShiftState(std::uint16_t mod);

// A pointer position on the screen, from an X pointer event (motion, or the
// pointer entering the window) of the saver's own window: the position in
// the screen's pixels (which are the window's, since the window covers the
// screen from its origin), the buttons held (left 1, right 2, middle 4) and
// Shift, Ctrl and Alt, all from the event's own key-and-button state. The
// screen's position, not the window's, so that a window moved, resized or
// made again under a still pointer is no move.
WindowEvent PointerMoveFromX(double xRoot, double yRoot, unsigned int state);

// The pointer's moves that X's own events of the saver's window tell.
class XPointerEvents {
 public:
  // The move that one of X's events stands for, or nothing: the core motion
  // of the window `window` on `display`, the pointer entering it where
  // `enterCounts` (not on Xwayland, where the position at which the pointer
  // enters a newly mapped window may be an old one, which the compositor's
  // true one then replaces as if the pointer had jumped), or the X Input
  // extension's motion over it.
  std::optional<WindowEvent> MoveOf(const _XEvent& event, _XDisplay* display, unsigned long window,
                                    bool enterCounts);

 private:
  int InputOpcode(_XDisplay* display);
  int inputOpcode_ = 0;  // the X Input extension's, once asked; -1: none
};

// The message for one SDL event, or nothing for an event that the saver does
// not handle (a click alone, for instance). `modState` is the keyboard's
// modifier state when the event is read, for the events that carry none.
//   key down (any key, modifiers alone included)    -> KeyDown
//   text input or editing (an input method at work)  -> KeyDown
//   (pointer motion comes from X itself: PointerMoveFromX)
//   quit, or the window manager closing the window   -> Close
std::optional<WindowEvent> TranslateEvent(const SDL_Event& event, std::uint16_t modState);

}  // namespace tovarin
