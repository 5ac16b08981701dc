/*
 * Reduces the server's DPMS state to on or off and keeps the last answer for calls that come
 * between two questions.
 */
#include "platform/x11/display_power.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace tovarin {

// Standby and suspend leave the monitor as dark as off.
std::optional<bool> QueryDpmsPower(Display* display) {
  int eventBase = 0;
  int errorBase = 0;
  if (display == nullptr || !DPMSQueryExtension(display, &eventBase, &errorBase) || !DPMSCapable(display)) {
    return std::nullopt;
  }
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  if (!DPMSInfo(display, &level, &enabled)) return std::nullopt;
  return !enabled || level == DPMSModeOn;
}

bool DisplayPower::Off(Display* display, std::uint32_t now) {
  if (noDpms_) return false;
  // The unsigned difference survives the clock's wrap: from 0xFFFFFF00 to 0x100 is 512 ms, so the
  // kept answer stands.
  if (lastCheck_ && static_cast<std::uint32_t>(now - *lastCheck_) < kPowerCheckMilliseconds) return off_;
  lastCheck_ = now;
  const std::optional<bool> on = query_(display);
  // A failed DPMSInfo also ends here, and counts as on from then on.
  if (!on) {
    noDpms_ = true;
    off_ = false;
    return false;
  }
  off_ = !*on;
  return off_;
}

}  // namespace tovarin
