// Where the monitors of an X screen lie. The saver's own window covers the
// whole screen, every monitor of it, and draws the model on the primary
// monitor; the rest of the window is the black around the model.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/monitor_rect.h"
#include "platform/platform.h"

typedef struct _XDisplay Display;

namespace tovarin {

// The screen's size and its monitors, the primary one first.
struct ScreenLayout {
  int width = 0;
  int height = 0;
  std::vector<MonitorRect> monitors;
  // The X server is Xwayland, the X server of a Wayland desktop, whose
  // monitors it names XWAYLAND0, XWAYLAND1, ...: there the compositor gives
  // the keyboard only to windows that it manages.
  bool xwayland = false;
};

// The screen's monitors from RandR 1.5 (the primary first) or, where it
// lists more of them, from Xinerama on a display of one screen (the first
// head primary), else the whole screen as one monitor.
// Monitors that reach outside the screen are cut to it; empty ones dropped.
ScreenLayout QueryScreenLayout(Display* display, int screen);

// A window's size in pixels as the X server has it now (one round trip);
// nothing when it cannot be asked.
std::optional<std::pair<int, int>> AskWindowSize(Display* display, unsigned long window);

// Puts the primary monitor first and cuts every monitor to what of it lies
// on the screen, dropping those left empty; with no monitor left, the whole
// screen is one.
ScreenLayout ArrangeScreenLayout(int width, int height, std::vector<MonitorRect> monitors, int primary);

// Where the primary monitor's lower left corner lies in a drawing surface
// that covers the whole screen, counted from the surface's lower left corner
// (OpenGL's window coordinates).
SurfacePoint PrimaryOrigin(const ScreenLayout& layout);

// The client area of the saver's own window over the whole screen: the
// primary monitor, placed in the window.
ClientArea PrimaryClientArea(const ScreenLayout& layout);

}  // namespace tovarin
