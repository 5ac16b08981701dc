// Whether the monitors are powered off: the DPMS extension's state, where
// the server has it. While they are off, no frame is drawn (x11_platform.h).
//
// Checklist:
//  - asked at most once every kPowerCheckMilliseconds, from the pump, so
//    that a pump asks the server nothing in between
//  - a server without DPMS, or one whose DPMS is disabled, counts as on
//  - the query is the watch's own argument, so that the backend is tested
//    with a stand-in (no X server here has DPMS)
#pragma once

#include <cstdint>
#include <optional>

struct _XDisplay;

namespace tovarin {

// How often the monitors' power is asked about, in milliseconds.
inline constexpr std::uint32_t kPowerCheckMilliseconds = 1000;

// Asks the server: true when its monitors are on, false when DPMS holds
// them in standby, suspend or off, nothing where it has no DPMS at all.
using PowerQuery = std::optional<bool> (*)(_XDisplay* display);

// The real query, through the DPMS extension.
std::optional<bool> QueryDpmsPower(_XDisplay* display);

class DisplayPower {
 public:
  explicit DisplayPower(PowerQuery query = QueryDpmsPower) : query_(query) {}

  // Called at each pump, `now` on the monotonic millisecond clock: asks
  // when kPowerCheckMilliseconds have passed since the last question (the
  // first call asks at once), and gives whether the monitors are off.
  bool Off(_XDisplay* display, std::uint32_t now);

 private:
  PowerQuery query_;
  std::optional<std::uint32_t> lastCheck_;
  bool off_ = false;
  bool noDpms_ = false;  // the server answered that it has none: never asked again
};

}  // namespace tovarin
