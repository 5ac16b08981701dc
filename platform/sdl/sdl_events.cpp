#include "platform/sdl/sdl_events.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace tovarin {

namespace {

// A key that went down, from the keyboard or from an input method.
WindowEvent KeyDownEvent(std::int16_t keyCode, Uint16 mod) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::KeyDown;
  event.KeyCode = keyCode;
  event.Shift = ShiftState(mod);
  return event;
}

// SDL asks the X Input extension for the pointer's motion over its windows
// (where the server has multi-touch), and X then sends no core motion
// events: the motion comes as the extension's device events, whose data
// lives while SDL handles the event.
std::optional<WindowEvent> PointerMoveFromInput(const XGenericEventCookie& cookie, int opcode,
                                                Window window) {
  if (cookie.extension != opcode || cookie.evtype != XI_Motion || cookie.data == nullptr) return std::nullopt;
  const auto& motion = *static_cast<const XIDeviceEvent*>(cookie.data);
  if (motion.event != window) return std::nullopt;
  // The buttons as X's core events count them, bit n for button n.
  unsigned int state = static_cast<unsigned int>(motion.mods.effective);
  const unsigned int buttonMasks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
  for (int button = 1; button <= 5; ++button) {
    if (button < motion.buttons.mask_len * 8 && XIMaskIsSet(motion.buttons.mask, button)) {
      state |= buttonMasks[button - 1];
    }
  }
  return PointerMoveFromX(motion.root_x, motion.root_y, state);
}

}  // namespace

// Either side of a modifier counts.
std::int16_t ShiftState(Uint16 mod) {
  std::int16_t shift = 0;
  if (mod & KMOD_SHIFT) shift |= kShiftMask;
  if (mod & KMOD_CTRL) shift |= kCtrlMask;
  if (mod & KMOD_ALT) shift |= kAltMask;
  return shift;
}

// X counts the buttons 1 (left), 2 (middle) and 3 (right); the others have
// no bit of their own here. Alt is the first modifier, as X maps it.
WindowEvent PointerMoveFromX(double xRoot, double yRoot, unsigned int state) {
  WindowEvent move;
  move.kind = WindowEvent::Kind::MouseMove;
  if (state & Button1Mask) move.Button |= kLeftButton;
  if (state & Button3Mask) move.Button |= kRightButton;
  if (state & Button2Mask) move.Button |= kMiddleButton;
  if (state & ShiftMask) move.Shift |= kShiftMask;
  if (state & ControlMask) move.Shift |= kCtrlMask;
  if (state & Mod1Mask) move.Shift |= kAltMask;
  move.X = static_cast<float>(xRoot);
  move.Y = static_cast<float>(yRoot);
  return move;
}

// Every key ends the saver, so the key itself travels only as SDL's scancode.
std::optional<WindowEvent> TranslateEvent(const SDL_Event& event, Uint16 modState) {
  switch (event.type) {
    case SDL_KEYDOWN:
      return KeyDownEvent(static_cast<std::int16_t>(event.key.keysym.scancode), event.key.keysym.mod);
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return KeyDownEvent(0, modState);
    case SDL_QUIT:
      return WindowEvent{WindowEvent::Kind::Close};
    case SDL_WINDOWEVENT:
      // A saver window that another client unmaps is no longer seen, and
      // neither keys nor the pointer reach it: it closes, as it would for
      // the window manager, instead of running on unseen.
      if (event.window.event == SDL_WINDOWEVENT_CLOSE || event.window.event == SDL_WINDOWEVENT_HIDDEN) {
        return WindowEvent{WindowEvent::Kind::Close};
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Only the events of the saver's own window count, on the same screen.
std::optional<WindowEvent> XPointerEvents::MoveOf(const _XEvent& event, _XDisplay* display,
                                                  unsigned long window, bool enterCounts) {
  switch (event.type) {
    case MotionNotify:
      if (event.xany.window != window || !event.xmotion.same_screen) return std::nullopt;
      return PointerMoveFromX(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.state);
    case EnterNotify:
      if (event.xany.window != window || !event.xcrossing.same_screen || !enterCounts) return std::nullopt;
      return PointerMoveFromX(event.xcrossing.x_root, event.xcrossing.y_root, event.xcrossing.state);
    case GenericEvent:
      if (display == nullptr) return std::nullopt;
      return PointerMoveFromInput(event.xcookie, InputOpcode(display), window);
    default:
      return std::nullopt;
  }
}

// The X Input extension's number on the display, asked once; -1 for none.
int XPointerEvents::InputOpcode(_XDisplay* display) {
  if (inputOpcode_ == 0) {
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &inputOpcode_, &event, &error)) inputOpcode_ = -1;
  }
  return inputOpcode_;
}

}  // namespace tovarin
