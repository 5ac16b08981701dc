#include "platform/sdl/sdl_events.h"

#include <X11/X.h>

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
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) return WindowEvent{WindowEvent::Kind::Close};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace tovarin
