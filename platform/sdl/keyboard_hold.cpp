#include "platform/sdl/keyboard_hold.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace tovarin {

void TakeKeyboardBack(SDL_Window* window) {
  if (window == nullptr) return;
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // The same grab as SDL's own, which it takes again when the focus is back.
  XGrabKeyboard(info.info.x11.display, info.info.x11.window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
  XFlush(info.info.x11.display);
}

}  // namespace tovarin
