// The saver window's pointer as the two masks of a Windows cursor: every
// backend makes its invisible pointer from these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovarin {

// The pointer is 32 x 32 pixels at 1 bit per pixel, rows top to bottom, the
// leftmost pixel in the highest bit of each byte.
inline constexpr int kCursorSize = 32;
inline constexpr std::size_t kCursorMaskBytes = kCursorSize * kCursorSize / 8;
using CursorMask = std::array<std::uint8_t, kCursorMaskBytes>;

// The saver's own pointer: AND mask all ones and XOR mask all zeros, so that
// it leaves the screen unchanged and cannot be seen.
CursorMask InvisibleCursorAndMask();
CursorMask InvisibleCursorXorMask();

}  // namespace tovarin
