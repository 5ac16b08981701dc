#include "platform/invisible_cursor.h"

namespace tovarin {

// Every pixel lets the screen through.
CursorMask InvisibleCursorAndMask() {
  CursorMask mask;
  mask.fill(0xFF);
  return mask;
}

// No pixel changes the screen.
CursorMask InvisibleCursorXorMask() {
  CursorMask mask;
  mask.fill(0x00);
  return mask;
}

}  // namespace tovarin
