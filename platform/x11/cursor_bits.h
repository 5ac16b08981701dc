// The saver's pointer masks (platform/invisible_cursor.h) translated into the
// data and mask bits that SDL_CreateCursor takes.
#pragma once

#include "platform/invisible_cursor.h"

namespace tovarin {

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

}  // namespace tovarin
