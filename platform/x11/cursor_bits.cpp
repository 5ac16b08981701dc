#include "platform/x11/cursor_bits.h"

namespace tovarin {

namespace {

// The byte's bits in the other order: the highest becomes the lowest.
std::uint8_t Reversed(std::uint8_t byte) {
  std::uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (byte & (1u << bit)) reversed = static_cast<std::uint8_t>(reversed | (0x80u >> bit));
  }
  return reversed;
}

}  // namespace

// data = NOT (AND XOR XOR), mask = NOT AND, pixel for pixel (see the table in
// the header), then in X's bit order.
CursorBits CursorBitsFromAndXor(const CursorMask& andMask, const CursorMask& xorMask) {
  CursorBits bits;
  for (std::size_t i = 0; i < kCursorMaskBytes; ++i) {
    bits.data[i] = Reversed(static_cast<std::uint8_t>(~(andMask[i] ^ xorMask[i])));
    bits.mask[i] = Reversed(static_cast<std::uint8_t>(~andMask[i]));
  }
  return bits;
}

CursorMask WithReversedBitOrder(const CursorMask& bitmap) {
  CursorMask reversed;
  for (std::size_t i = 0; i < kCursorMaskBytes; ++i) reversed[i] = Reversed(bitmap[i]);
  return reversed;
}

}  // namespace tovarin
