// Keeping the keyboard while the saver window is up. SDL lets go of its
// keyboard grab whenever the window loses the input focus, so a window that
// another client maps over the saver and focuses would receive the keys
// typed from then on, and the saver would never see the key that ends it.
#pragma once

struct SDL_Window;

namespace tovarin {

// Takes the keyboard back after the window lost the focus: raises the
// window above the one that took the focus, gives it the focus again and
// grabs the keyboard for it at once, so that no key goes elsewhere until
// the focus has come back. A grab that another client holds (a screen
// locker's, say) is left to it.
void TakeKeyboardBack(SDL_Window* window);

}  // namespace tovarin
