#include "animation/pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tovarin {
namespace {

struct PacingCase {
  std::uint32_t start;
  std::uint32_t end;
  std::optional<std::uint32_t> rest;
};

// A pass shorter than 50 ms sleeps the rest; 50 ms or more goes straight on;
// the elapsed time is taken modulo 2^32, across the wrap of the clock too.
TEST(Pacing, RestOfFrame) {
  const PacingCase cases[] = {
      {0, 0, 50},
      {0, 1, 49},
      {0, 49, 1},
      {0, 50, std::nullopt},
      {0, 51, std::nullopt},
      {1000, 1000 + 17, 33},
      {1000, 1000 + 5000, std::nullopt},
      {4294967290u, 5, 39},  // 11 ms across the wrap
      {4294967295u, 0, 49},
      {4294967295u, 49, std::nullopt},  // 50 ms across the wrap
      {4294967246u, 4294967295u, 1},
      {4294967295u, 4294967295u, 50},
      {5, 4, std::nullopt},  // a clock that went back reads as a long pass
  };
  for (const PacingCase& c : cases) {
    EXPECT_EQ(RestOfFrame(c.start, c.end), c.rest) << c.start << " -> " << c.end;
  }
}

}  // namespace
}  // namespace tovarin
