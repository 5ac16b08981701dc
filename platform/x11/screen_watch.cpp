#include "platform/x11/screen_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tovarin {

// The root's structure events are added to what this connection selected on
// it already (another part of the program may select some of its own).
ScreenWatch WatchScreenChanges(Display* display, int screen) {
  ScreenWatch watch;
  watch.screen = screen;
  watch.root = RootWindow(display, screen);
  XWindowAttributes attributes{};
  const long selected =
      XGetWindowAttributes(display, watch.root, &attributes) != 0 ? attributes.your_event_mask : 0;
  XSelectInput(display, watch.root, selected | StructureNotifyMask);
  int eventBase = 0;
  int errorBase = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase)) {
    XRRSelectInput(display, watch.root, RRScreenChangeNotifyMask);
    watch.randrEvent = eventBase;
  }
  return watch;
}

// RandR's own event, or the root window's ConfigureNotify.
bool NoteScreenChange(const ScreenWatch& watch, const XEvent& event) {
  if (watch.root == 0) return false;
  const bool randr = watch.randrEvent >= 0 && event.type == watch.randrEvent + RRScreenChangeNotify &&
                     event.xany.window == watch.root;
  const bool root = event.type == ConfigureNotify && event.xconfigure.window == watch.root;
  return randr || root;
}

// The window passes the window manager by, so the request takes effect as it
// stands.
void CoverScreen(Display* display, unsigned long window, const ScreenLayout& layout) {
  if (layout.width <= 0 || layout.height <= 0) return;
  XWindowChanges changes{};
  changes.x = 0;
  changes.y = 0;
  changes.width = layout.width;
  changes.height = layout.height;
  changes.border_width = 0;
  XConfigureWindow(display, window, CWX | CWY | CWWidth | CWHeight | CWBorderWidth, &changes);
}

// Selected first and asked after, so that no change between the two is lost.
std::optional<ClientArea> WatchHostWindowSize(Display* display, unsigned long window) {
  if (display == nullptr) return std::nullopt;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
  XSelectInput(display, window, attributes.your_event_mask | StructureNotifyMask);
  const std::optional<std::pair<int, int>> size = AskWindowSize(display, window);
  if (!size) return std::nullopt;
  return ClientArea{size->first, size->second, {}};
}

std::optional<ClientArea> HostWindowConfigured(const XEvent& event, unsigned long window) {
  if (event.type != ConfigureNotify || event.xconfigure.window != window) return std::nullopt;
  return ClientArea{event.xconfigure.width, event.xconfigure.height, {}};
}

}  // namespace tovarin
