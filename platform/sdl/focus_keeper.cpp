#include "platform/sdl/focus_keeper.h"

#include <X11/X.h>

namespace tovarin {

// A grab that reaches the window (FocusIn with NotifyGrab) or leaves it
// (FocusOut with NotifyUngrab) is the saver's own short check of the
// keyboard, and says nothing of others. The events that X sends to the
// window under the pointer while the focus is PointerRoot are about the
// pointer, not the focus.
void FocusKeeper::OnFocusEvent(bool focusIn, int mode, int detail) {
  if (detail == NotifyPointer) return;
  switch (mode) {
    case NotifyGrab:
      if (!focusIn) othersGrab_ = true;
      break;
    case NotifyUngrab:
      if (focusIn) othersGrab_ = false;
      break;
    case NotifyWhileGrabbed:
      othersGrab_ = true;
      break;
    case NotifyNormal:
      othersGrab_ = false;
      break;
    default:
      break;
  }
}

}  // namespace tovarin
