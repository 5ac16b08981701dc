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
  if (mod & KMOD_SHIFT) shift |= 1;
  if (mod & KMOD_CTRL) shift |= 2;
  if (mod & KMOD_ALT) shift |= 4;
  return shift;
}

// X counts the buttons 1 (left), 2 (middle) and 3 (right); the others have
// no bit of their own here. Alt is the first modifier, as X maps it.
WindowEvent PointerMoveFromX(double xRoot, double yRoot, unsigned int state) {
  WindowEvent move;
  move.kind = WindowEvent::Kind::MouseMove;
  if (state & Button1Mask) move.Button |= 1;
  if (state & Button3Mask) move.Button |= 2;
  if (state & Button2Mask) move.Button |= 4;
  if (state & ShiftMask) move.Shift |= 1;
  if (state & ControlMask) move.Shift |= 2;
  if (state & Mod1Mask) move.Shift |= 4;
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

}  // namespace tovarin
