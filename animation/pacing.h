// The frame pacing of the animation loop as a pure function of the pass's two
// clock readings.
#pragma once

#include <cstdint>
#include <optional>

namespace tovarin {

// A pass lasts at least this many milliseconds.
inline constexpr std::uint32_t kFramePeriod = 50;

// What is left of the frame after a pass read `start` and then `end` from the
// millisecond clock: nothing when the pass took the whole period or more (the
// loop goes straight on), otherwise the milliseconds to sleep. The elapsed
// time is end - start modulo 2^32, so a clock that wraps between the readings
// still gives the true elapsed time.
std::optional<std::uint32_t> RestOfFrame(std::uint32_t start, std::uint32_t end);

}  // namespace tovarin
