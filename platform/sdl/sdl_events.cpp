#include "platform/sdl/sdl_events.h"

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

// The extra buttons (X1, X2) have no bit of their own here.
std::int16_t ButtonState(Uint32 state) {
  std::int16_t button = 0;
  if (state & SDL_BUTTON_LMASK) button |= 1;
  if (state & SDL_BUTTON_RMASK) button |= 2;
  if (state & SDL_BUTTON_MMASK) button |= 4;
  return button;
}

// Every key ends the saver, so the key itself travels only as SDL's scancode.
std::optional<WindowEvent> TranslateEvent(const SDL_Event& event, Uint16 modState) {
  switch (event.type) {
    case SDL_KEYDOWN:
      return KeyDownEvent(static_cast<std::int16_t>(event.key.keysym.scancode), event.key.keysym.mod);
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return KeyDownEvent(0, modState);
    case SDL_MOUSEMOTION: {
      WindowEvent move;
      move.kind = WindowEvent::Kind::MouseMove;
      move.Button = ButtonState(event.motion.state);
      move.Shift = ShiftState(modState);
      move.X = static_cast<float>(event.motion.x);
      move.Y = static_cast<float>(event.motion.y);
      return move;
    }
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
