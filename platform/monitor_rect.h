// A monitor's rectangle, the client area, and the two rules that every
// backend applies to them: the saver's window covers the whole screen (every
// monitor) and draws the model on the primary monitor, so it needs what of
// that monitor lies on the screen and where the monitor lies in the window's
// drawing surface.
#pragma once

#include "platform/platform.h"

namespace tovarin {

// A rectangle of the screen in its pixels, origin top left: a monitor, or
// the whole screen.
struct MonitorRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What of a monitor lies on a screen of the given size; an empty rectangle
// (all zero) when nothing does.
MonitorRect ClipToScreen(const MonitorRect& monitor, int width, int height);

// Where a monitor's lower left corner lies in a drawing surface that covers
// a screen of the given height, counted from the surface's lower left
// corner (OpenGL's window coordinates).
SurfacePoint OriginInScreen(const MonitorRect& monitor, int screenHeight);

// The client area that the saver draws its model in: its size, and its lower
// left corner in the drawing surface. A change of it is what the saver is
// told of; the surface changing around an area that stays is no change.
struct ClientArea {
  int width = 0;
  int height = 0;
  SurfacePoint origin;
  friend bool operator==(const ClientArea& a, const ClientArea& b) {
    return a.width == b.width && a.height == b.height && a.origin.x == b.origin.x && a.origin.y == b.origin.y;
  }
};

}  // namespace tovarin
