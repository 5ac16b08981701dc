// Keeping the keyboard focus on the saver window without a keyboard grab.
//
// The saver never grabs the keyboard: a screen locker (XScreenSaver's lock,
// say) must be able to take it at any time. Instead the window keeps the
// focus: when another window takes it, the saver raises its window and
// takes the focus back at the next pump, so every key still reaches the
// saver. While another client holds a keyboard grab the saver leaves the
// focus alone, so that it never fights a locker.
#pragma once

namespace tovarin {

// What the saver window's focus events say about other clients' grabs. X
// tells with each FocusIn and FocusOut why the focus moved: a grab that
// another client took (NotifyGrab) or let go (NotifyUngrab), a move while a
// grab is held (NotifyWhileGrabbed), or a plain move (NotifyNormal).
class FocusKeeper {
 public:
  // Takes note of one FocusIn (focusIn) or FocusOut event of the window,
  // with X's mode and detail.
  void OnFocusEvent(bool focusIn, int mode, int detail);
  // The saver's own check found the keyboard free: any grab has ended.
  void GrabEnded() { othersGrab_ = false; }
  // True while, as far as the events tell, another client grabs the keyboard.
  bool OthersGrab() const { return othersGrab_; }

 private:
  bool othersGrab_ = false;
};

}  // namespace tovarin
