/*
 * Turns the system's monitor figures into a window rectangle and the client area inside it:
 * ScreenCoverNow reads the metrics afresh, CoverLayout does the arithmetic, and PrimaryClientArea
 * reduces the result to a size and an origin.
 */
#include "platform/win32/screen_layout.h"

#include <windows.h>

#include <algorithm>

namespace tovarin {

ScreenCover CoverLayout(const MonitorRect& virtualScreen, const MonitorRect& primary) {
  ScreenCover layout;
  // A negative size counts as 0, so the fallback below cannot pass one on.
  layout.window = MonitorRect{virtualScreen.x, virtualScreen.y, std::max(virtualScreen.width, 0),
                              std::max(virtualScreen.height, 0)};
  // The virtual screen starts below 0 when a monitor lies left of the primary: from x = -1920, the
  // primary begins at 0 - (-1920) = 1920.
  const MonitorRect inWindow{primary.x - layout.window.x, primary.y - layout.window.y, primary.width,
                             primary.height};
  layout.client = ClipToScreen(inWindow, layout.window.width, layout.window.height);
  if (layout.client.width == 0) layout.client = MonitorRect{0, 0, layout.window.width, layout.window.height};
  return layout;
}

ScreenCover ScreenCoverNow() {
  const MonitorRect virtualScreen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                  GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // The primary monitor's top left corner is the origin of the screen.
  const MonitorRect primary{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return CoverLayout(virtualScreen, primary);
}

ClientArea PrimaryClientArea(const ScreenCover& cover) {
  return ClientArea{cover.client.width, cover.client.height,
                    OriginInScreen(cover.client, cover.window.height)};
}

}  // namespace tovarin
