// The saver's invisible pointer on X: its masks (platform/invisible_cursor.h)
// translated into the source and mask bitmaps of an X cursor, drawn with
// black as the foreground and white as the background, and the cursor made
// from them.
#pragma once

#include "platform/invisible_cursor.h"

// Xlib's display connection, named without Xlib's header and its macros.
struct _XDisplay;

namespace tovarin {

// The two bitmaps of one monochrome X cursor, in X's bitmap order: the
// leftmost pixel of each byte is its lowest bit.
struct CursorBits {
  CursorMask data{};
  CursorMask mask{};
};

// Translates a Windows AND mask and XOR mask (whose leftmost pixel is the
// highest bit of each byte) pixel for pixel:
//   AND 1, XOR 0: the screen shows through  -> data 0, mask 0 (transparent)
//   AND 0, XOR 0: black                     -> data 1, mask 1
//   AND 0, XOR 1: white                     -> data 0, mask 1
//   AND 1, XOR 1: the screen inverted       -> data 1, mask 0 (X has no
//                                              inverting pixel: transparent)
CursorBits CursorBitsFromAndXor(const CursorMask& andMask, const CursorMask& xorMask);

// A bitmap in the other bit order (for a server whose bitmaps put the
// leftmost pixel in the highest bit).
CursorMask WithReversedBitOrder(const CursorMask& bitmap);

// The invisible pointer for windows of the screen whose root window is
// `root`, from the saver's AND and XOR masks; the caller frees it
// (XFreeCursor). Made through XCB on Xlib's own connection, without Xlib's
// cursor-theme library.
unsigned long MakeInvisibleCursor(_XDisplay* display, unsigned long root);

}  // namespace tovarin
