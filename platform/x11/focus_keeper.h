// Keeping the keyboard focus on the saver window without a keyboard grab.
//
// The saver never grabs the keyboard: a screen locker (XScreenSaver's lock,
// say) must be able to take it at any time. Instead the window keeps the
// focus: when another window takes it, the saver raises its window and
// takes the focus back at the next pump, so every key still reaches the
// saver. While another client holds a keyboard grab the saver leaves the
// focus alone, so that it never fights a locker.
#pragma once

#include <cstdint>

// Xlib's types, named without Xlib's header and its macros.
struct _XDisplay;
union _XEvent;

namespace tovarin {

// How often, in milliseconds, the saver asks X where the focus is when no
// focus event has told it of a change, and, while the focus is elsewhere,
// whether a grab that another client took from it has ended. Between two
// such looks a pump asks X nothing, so the pumps stay as quick as the loop's
// pacing needs them.
inline constexpr std::uint32_t kFocusCheckMilliseconds = 250;

// What the saver window's focus events say about other clients' grabs. X
// tells with each FocusIn and FocusOut why the focus moved: a grab that
// another client took (NotifyGrab) or let go (NotifyUngrab), a move while a
// grab is held (NotifyWhileGrabbed), or a plain move (NotifyNormal).
class FocusKeeper {
 public:
  // Takes note of one FocusIn (focusIn) or FocusOut event of the window,
  // with X's mode and detail.
  void OnFocusEvent(bool focusIn, int mode, int detail);
  // Takes note of one of X's events, if it is a FocusIn or FocusOut of the
  // saver's window `window`.
  void OnXEvent(const _XEvent& event, unsigned long window);
  // Called at each pump while the window is shown, `now` in milliseconds of
  // the monotonic clock: true when the window is to take the focus back now.
  // Looks where the focus is after a focus event, else every
  // kFocusCheckMilliseconds; while another client grabs the keyboard, checks
  // with a grab of a moment, at that pace only, whether the grab has ended.
  bool TakeFocusBack(_XDisplay* display, unsigned long window, std::uint32_t now);
  // The saver's own check found the keyboard free: any grab has ended.
  void GrabEnded() { othersGrab_ = false; }
  // The saver's own check found another client's grab, which no focus
  // event told of: it counts as the events' would, until a check finds the
  // keyboard free.
  void GrabSeen() { othersGrab_ = true; }
  // True while, as far as the events tell, another client grabs the keyboard.
  bool OthersGrab() const { return othersGrab_; }

 private:
  bool othersGrab_ = false;
  std::uint32_t lastCheck_ = 0;  // when X was last asked about the focus
  bool moved_ = false;           // a focus event came since that look
};

}  // namespace tovarin
