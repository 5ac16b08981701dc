#include "platform/x11/cursor.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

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

namespace {

// One 32 x 32 bitmap with these bits, in the server's bit order (its rows
// of four bytes meet every scan-line pad up to 32 bits).
xcb_pixmap_t MakeBitmap(xcb_connection_t* connection, xcb_window_t root, const CursorMask& bits) {
  const CursorMask image = xcb_get_setup(connection)->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST
                               ? WithReversedBitOrder(bits)
                               : bits;
  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  xcb_create_pixmap(connection, 1, pixmap, root, kCursorSize, kCursorSize);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, pixmap, 0, nullptr);
  xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, kCursorSize, kCursorSize, 0, 0, 0, 1,
                static_cast<std::uint32_t>(image.size()), image.data());
  xcb_free_gc(connection, gc);
  return pixmap;
}

}  // namespace

// Made through XCB, on Xlib's own connection: Xlib's calls for bitmaps and
// cursors first load the cursor-theme library and read the user's resources
// and icon themes, which costs the start a library and some milliseconds for
// a pointer that no one sees.
unsigned long MakeInvisibleCursor(_XDisplay* display, unsigned long root) {
  const CursorBits bits = CursorBitsFromAndXor(InvisibleCursorAndMask(), InvisibleCursorXorMask());
  XFlush(display);  // what Xlib has queued goes first
  xcb_connection_t* connection = XGetXCBConnection(display);
  const auto rootWindow = static_cast<xcb_window_t>(root);
  const xcb_pixmap_t data = MakeBitmap(connection, rootWindow, bits.data);
  const xcb_pixmap_t mask = MakeBitmap(connection, rootWindow, bits.mask);
  const xcb_cursor_t cursor = xcb_generate_id(connection);
  // Black on white, the hot spot at the top left.
  xcb_create_cursor(connection, cursor, data, mask, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0);
  xcb_free_pixmap(connection, data);
  xcb_free_pixmap(connection, mask);
  xcb_flush(connection);
  return cursor;
}

}  // namespace tovarin
