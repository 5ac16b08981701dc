/*
 * Clips a monitor's rectangle to the screen and finds its lower left corner in OpenGL's
 * upward-counted coordinates.
 */
#include "platform/monitor_rect.h"

#include <algorithm>

namespace tovarin {

// In 64 bits, so that no corner overflows.
MonitorRect ClipToScreen(const MonitorRect& monitor, int width, int height) {
  const long long left = std::max<long long>(monitor.x, 0);
  const long long top = std::max<long long>(monitor.y, 0);
  const long long right = std::min<long long>(static_cast<long long>(monitor.x) + monitor.width, width);
  const long long bottom = std::min<long long>(static_cast<long long>(monitor.y) + monitor.height, height);
  if (right <= left || bottom <= top) return MonitorRect{};
  return MonitorRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top)};
}

// Rows count downwards in the rectangle but upwards in the result: a monitor at y 0, 768 high, on
// a screen 1080 high gives 1080 - 768 = 312.
SurfacePoint OriginInScreen(const MonitorRect& monitor, int screenHeight) {
  return SurfacePoint{monitor.x, screenHeight - (monitor.y + monitor.height)};
}

}  // namespace tovarin
