#include "platform/x11/screen_layout.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace tovarin {

namespace {

// RandR 1.5's monitors of the screen, and which one is primary (-1: none).
struct RandrAnswer {
  std::vector<MonitorRect> monitors;
  int primary = -1;
  bool xwayland = false;  // a monitor's name says that the server is Xwayland
};
RandrAnswer RandrMonitors(Display* display, int screen) {
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 5) || major < 1) {
    return {};
  }
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
  RandrAnswer answer;
  for (int i = 0; info != nullptr && i < count; ++i) {
    if (info[i].primary && answer.primary < 0) answer.primary = static_cast<int>(answer.monitors.size());
    answer.monitors.push_back(MonitorRect{info[i].x, info[i].y, info[i].width, info[i].height});
    if (char* name = XGetAtomName(display, info[i].name)) {
      if (std::strncmp(name, "XWAYLAND", 8) == 0) answer.xwayland = true;
      XFree(name);
    }
  }
  if (info != nullptr) XRRFreeMonitors(info);
  return answer;
}

// Xinerama's heads, the first of which is the primary one. Xinerama speaks of
// screen 0 alone, so it is asked only on a display of one screen.
std::vector<MonitorRect> XineramaMonitors(Display* display) {
  int eventBase = 0;
  int errorBase = 0;
  if (ScreenCount(display) != 1 || !XineramaQueryExtension(display, &eventBase, &errorBase) ||
      !XineramaIsActive(display)) {
    return {};
  }
  int count = 0;
  XineramaScreenInfo* info = XineramaQueryScreens(display, &count);
  std::vector<MonitorRect> monitors;
  for (int i = 0; info != nullptr && i < count; ++i) {
    monitors.push_back(MonitorRect{info[i].x_org, info[i].y_org, info[i].width, info[i].height});
  }
  if (info != nullptr) XFree(info);
  return monitors;
}

}  // namespace

// The root window's own size: Xlib's record of the screen's size is the
// one from the connection's start.
ScreenLayout QueryScreenLayout(Display* display, int screen) {
  const std::optional<std::pair<int, int>> root = AskWindowSize(display, RootWindow(display, screen));
  const int width = root ? root->first : DisplayWidth(display, screen);
  const int height = root ? root->second : DisplayHeight(display, screen);
  RandrAnswer randr = RandrMonitors(display, screen);
  std::vector<MonitorRect> monitors = std::move(randr.monitors);
  int primary = randr.primary;
  // Where Xinerama itself joins several screens into one, RandR knows only
  // the first of them: the longer list is the right one.
  std::vector<MonitorRect> heads = XineramaMonitors(display);
  if (heads.size() > monitors.size()) {
    monitors = std::move(heads);
    primary = 0;
  }
  ScreenLayout layout = ArrangeScreenLayout(width, height, std::move(monitors), primary);
  layout.xwayland = randr.xwayland;
  return layout;
}

std::optional<std::pair<int, int>> AskWindowSize(Display* display, unsigned long window) {
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (display == nullptr ||
      XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
    return std::nullopt;
  }
  return std::pair<int, int>(static_cast<int>(width), static_cast<int>(height));
}

ScreenLayout ArrangeScreenLayout(int width, int height, std::vector<MonitorRect> monitors, int primary) {
  ScreenLayout layout;
  layout.width = std::max(width, 0);
  layout.height = std::max(height, 0);
  if (primary > 0 && static_cast<std::size_t>(primary) < monitors.size()) {
    std::rotate(monitors.begin(), monitors.begin() + primary, monitors.begin() + primary + 1);
  }
  for (const MonitorRect& monitor : monitors) {
    const MonitorRect onScreen = ClipToScreen(monitor, layout.width, layout.height);
    if (onScreen.width > 0) layout.monitors.push_back(onScreen);
  }
  if (layout.monitors.empty()) layout.monitors.push_back(MonitorRect{0, 0, layout.width, layout.height});
  return layout;
}

SurfacePoint PrimaryOrigin(const ScreenLayout& layout) {
  return OriginInScreen(layout.monitors.front(), layout.height);
}

ClientArea PrimaryClientArea(const ScreenLayout& layout) {
  const MonitorRect& primary = layout.monitors.front();
  return ClientArea{primary.width, primary.height, PrimaryOrigin(layout)};
}

}  // namespace tovarin
