#include "platform/x11/focus_keeper.h"

#include <X11/Xlib.h>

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

// Only the window's own focus events count; any of them brings the next
// look at the focus forward.
void FocusKeeper::OnXEvent(const _XEvent& event, unsigned long window) {
  if ((event.type != FocusIn && event.type != FocusOut) || event.xany.window != window) return;
  OnFocusEvent(event.type == FocusIn, event.xfocus.mode, event.xfocus.detail);
  moved_ = true;
}

// A window that took the focus from the shown saver window gives it back at
// once, unless another client grabs the keyboard (a screen locker), whose
// grab is left alone and only looked at, now and then, whether it has ended.
bool FocusKeeper::TakeFocusBack(_XDisplay* display, unsigned long window, std::uint32_t now) {
  if (!moved_ && now - lastCheck_ < kFocusCheckMilliseconds) return false;
  const bool moved = moved_;
  moved_ = false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == window) {
    lastCheck_ = now;
    return false;
  }
  if (othersGrab_) {
    // A focus event alone does not bring the check of the grab forward.
    if (moved && now - lastCheck_ < kFocusCheckMilliseconds) return false;
    lastCheck_ = now;
    // A grab of a moment, let go at once, tells whether another client
    // still holds one; it is made only while the focus is elsewhere.
    if (XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) {
      return false;
    }
    XUngrabKeyboard(display, CurrentTime);
    GrabEnded();
  }
  lastCheck_ = now;
  return true;
}

}  // namespace tovarin
