// Where the saver window lies on the screens, and its client area: the
// window covers the whole virtual screen (every monitor), in the system's
// screen coordinates; its client area, as the saver sees it, is the primary
// monitor, counted from the window's top left corner, and the rest of the
// window stays black.
#pragma once

#include "platform/monitor_rect.h"

namespace tovarin {

// The window over the screens and the primary monitor in it.
struct ScreenCover {
  MonitorRect window;  // in the system's screen coordinates
  MonitorRect client;  // counted from the window's top left corner
};

// The cover for a virtual screen and its primary monitor, both in the
// system's screen coordinates. The client area is what of the primary
// monitor lies on the virtual screen; where nothing does (the system's
// figures disagree, as they may in the middle of a display change), it is
// the whole window.
ScreenCover CoverLayout(const MonitorRect& virtualScreen, const MonitorRect& primary);

// The cover for the virtual screen and the primary monitor as the system
// tells them now.
ScreenCover ScreenCoverNow();

// The client area that the saver draws its model in: the primary monitor,
// placed in the window's drawing surface.
ClientArea PrimaryClientArea(const ScreenCover& cover);

}  // namespace tovarin
