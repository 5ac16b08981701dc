#include "platform/x11/cursor_bits.h"

namespace tovarin {

// data = NOT (AND XOR XOR), mask = NOT AND, bit for bit (see the table in the header).
SdlCursorBits CursorBitsFromAndXor(const CursorMask& andMask, const CursorMask& xorMask) {
  SdlCursorBits bits;
  for (std::size_t i = 0; i < kCursorMaskBytes; ++i) {
    bits.data[i] = static_cast<std::uint8_t>(~(andMask[i] ^ xorMask[i]));
    bits.mask[i] = static_cast<std::uint8_t>(~andMask[i]);
  }
  return bits;
}

}  // namespace tovarin
