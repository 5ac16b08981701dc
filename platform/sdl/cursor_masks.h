// The saver window's pointer as the two masks of a Windows cursor, and their
// translation into the data and mask bits that SDL_CreateCursor takes.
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

// SDL's two bit planes of one monochrome cursor.
struct SdlCursorBits {
  CursorMask data{};
  CursorMask mask{};
};

// Translates a Windows AND mask and XOR mask bit for bit:
//   AND 1, XOR 0: the screen shows through  -> data 0, mask 0 (transparent)
//   AND 0, XOR 0: black                     -> data 1, mask 1
//   AND 0, XOR 1: white                     -> data 0, mask 1
//   AND 1, XOR 1: the screen inverted       -> data 1, mask 0
SdlCursorBits CursorBitsFromAndXor(const CursorMask& andMask, const CursorMask& xorMask);

// The saver's own pointer: AND mask all ones and XOR mask all zeros, so that
// it leaves the screen unchanged and cannot be seen.
CursorMask InvisibleCursorAndMask();
CursorMask InvisibleCursorXorMask();

}  // namespace tovarin
