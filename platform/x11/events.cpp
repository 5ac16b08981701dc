/*
 * Turns X events into the program's own WindowEvent, and compares two snapshots of the keyboard,
 * with no X request and no state kept between calls. TranslateEvent gives nothing for an event
 * that doesn't count; pointer motion and entry both go through PointerMoveFromX, so an entry is
 * told as a move. KeyWentDown stands apart from the events.
 */
#include "platform/x11/events.h"

#include <X11/Xlib.h>

namespace tovarin {

// X reports the modifiers as they were just before the event, so pressing Shift itself gives 0
// here.
std::int16_t ShiftFromX(unsigned int state) {
  std::int16_t shift = 0;
  if (state & ShiftMask) shift |= kShiftMask;
  if (state & ControlMask) shift |= kCtrlMask;
  if (state & Mod1Mask) shift |= kAltMask;
  return shift;
}

// X counts the buttons 1 (left), 2 (middle) and 3 (right); the others have
// no bit of their own here.
WindowEvent PointerMoveFromX(double xRoot, double yRoot, unsigned int state) {
  WindowEvent move;
  move.kind = WindowEvent::Kind::MouseMove;
  if (state & Button1Mask) move.Button |= kLeftButton;
  if (state & Button3Mask) move.Button |= kRightButton;
  if (state & Button2Mask) move.Button |= kMiddleButton;
  move.Shift = ShiftFromX(state);
  move.X = static_cast<float>(xRoot);
  move.Y = static_cast<float>(yRoot);
  return move;
}

// Only the events of the saver's own window count, on its screen.
std::optional<WindowEvent> TranslateEvent(const _XEvent& event, unsigned long window, bool enterCounts,
                                          unsigned long protocols, unsigned long deleteWindow) {
  if (event.xany.window != window) return std::nullopt;
  switch (event.type) {
    case KeyPress: {
      WindowEvent key;
      key.kind = WindowEvent::Kind::KeyDown;
      // The hardware's keycode (8 to 255 in X, so it fits), not a keysym.
      key.KeyCode = static_cast<std::int16_t>(event.xkey.keycode);
      key.Shift = ShiftFromX(event.xkey.state);
      return key;
    }
    case MotionNotify:
      // On another screen the root coordinates belong to that screen's root window.
      if (!event.xmotion.same_screen) return std::nullopt;
      return PointerMoveFromX(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.state);
    case EnterNotify:
      // X also sends an entry when a window appears under a resting pointer, so the caller decides
      // whether it counts.
      if (!event.xcrossing.same_screen || !enterCounts) return std::nullopt;
      return PointerMoveFromX(event.xcrossing.x_root, event.xcrossing.y_root, event.xcrossing.state);
    case ClientMessage:
      // Only format 32 fills data.l; a protocols atom of 0 matches no message.
      if (protocols == 0 || event.xclient.message_type != protocols || event.xclient.format != 32 ||
          static_cast<unsigned long>(event.xclient.data.l[0]) != deleteWindow) {
        return std::nullopt;
      }
      return WindowEvent{WindowEvent::Kind::Close};
    default:
      return std::nullopt;
  }
}

// A bit that is set now and was not set before.
bool KeyWentDown(const char (&before)[32], const char (&now)[32]) {
  for (int i = 0; i < 32; ++i) {
    // From 0x01 to 0x03 leaves 0x02, a new key; from 0x03 to 0x01, a release, leaves 0.
    if ((static_cast<unsigned char>(now[i]) & ~static_cast<unsigned char>(before[i])) != 0) return true;
  }
  return false;
}

}  // namespace tovarin
