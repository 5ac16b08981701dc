#include "platform/sdl/x_window.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tovarin {

namespace {

// One channel's level (0 to 255) placed in a visual's channel mask.
unsigned long ChannelBits(unsigned long mask, unsigned long level) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  return ((level * top + 127) / 255) << shift;
}

}  // namespace

// SDL's window-manager information names the X window of an X11 window.
XWindowOf XWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return XWindowOf{info.info.x11.display, info.info.x11.window};
}

// SDL's copy of the X event lives only while SDL hands the event over.
const _XEvent* XEventOf(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return nullptr;
  return &event.syswm.msg->msg.x11.event;
}

// Asked on a connection of its own, closed again, as glutInit opens its own.
bool DisplayOffersGlx() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool glx = glXQueryExtension(display, nullptr, nullptr) == True;
  XCloseDisplay(display);
  return glx;
}

// Asked of the window's attributes.
int ScreenNumberOf(SDL_Window* window) {
  const XWindowOf x = XWindow(window);
  XWindowAttributes attributes;
  if (x.display == nullptr || XGetWindowAttributes(x.display, x.window, &attributes) == 0) return -1;
  return XScreenNumberOfScreen(attributes.screen);
}

// The window manager reads _NET_WM_STATE when the window is mapped.
void MarkFullScreen(SDL_Window* window) {
  const XWindowOf x = XWindow(window);
  if (x.display == nullptr) return;
  Atom states[] = {XInternAtom(x.display, "_NET_WM_STATE_FULLSCREEN", False),
                   XInternAtom(x.display, "_NET_WM_STATE_SKIP_TASKBAR", False)};
  XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(states), 2);
}

// A direct-colour visual (whose colour map SDL fills with even ramps) takes
// the colour's bits as they are, a read-only colour map the nearest colour.
void SetWindowBackground(SDL_Window* window, unsigned long level) {
  const XWindowOf x = XWindow(window);
  if (x.display == nullptr) return;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(x.display, x.window, &attributes) == 0 || attributes.visual == nullptr) return;
  const Visual& visual = *attributes.visual;
  unsigned long pixel = 0;
  if (visual.c_class == TrueColor || visual.c_class == DirectColor) {
    pixel = ChannelBits(visual.red_mask, level) | ChannelBits(visual.green_mask, level) |
            ChannelBits(visual.blue_mask, level);
  } else {
    XColor colour{};
    colour.red = colour.green = colour.blue = static_cast<unsigned short>(level * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(x.display, attributes.colormap, &colour) == 0) return;
    pixel = colour.pixel;
  }
  XSetWindowBackground(x.display, x.window, pixel);
}

}  // namespace tovarin
