// The X window behind an SDL window, and what the backend does to it with
// Xlib itself, where SDL has no call for it: its background, its marking
// as full screen, and X's own events of it; and whether the display offers
// GLUT what it needs.
#pragma once

// Xlib's and SDL's types, named without their headers and Xlib's macros.
struct _XDisplay;
union _XEvent;
struct SDL_Window;
union SDL_Event;

namespace tovarin {

// The X display and window behind an SDL window; the display null where SDL
// does not draw on X.
struct XWindowOf {
  _XDisplay* display = nullptr;
  unsigned long window = 0;
};
XWindowOf XWindow(SDL_Window* window);

// X's own event inside one of SDL's window-system events, null for any
// other event.
const _XEvent* XEventOf(const SDL_Event& event);

// The number of the X screen that the window is on, -1 where it is no X
// window.
int ScreenNumberOf(SDL_Window* window);

// Marks a window that the window manager is to manage as full screen and
// off the task bar before it is mapped, so that it is mapped full screen at
// once: on Xwayland, whose compositor gives the keyboard only to windows
// that it manages, the saver's window is such a window.
void MarkFullScreen(SDL_Window* window);

// True when the display that DISPLAY names opens and offers GLX, the two
// checks whose failure ends the process inside freeglut's glutInit.
bool DisplayOffersGlx();

// Gives the window a grey background of that level (0 to 255) in each
// channel, which the X server paints itself until the first frame.
void SetWindowBackground(SDL_Window* window, unsigned long level);

}  // namespace tovarin
