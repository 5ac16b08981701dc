// The saver's own window, the first of the two window modes (window.h): one
// window over the whole X screen that DISPLAY names, made with Xlib.
//
// Checklist:
//  - hidden until shown; override-redirect, so it passes the window manager
//    by and covers every monitor and every panel, with or without a window
//    manager; on Xwayland a managed window marked full screen instead,
//    whose compositor gives the keyboard only to windows that it manages
//  - the client area is the primary monitor (screen_layout.h), the rest the
//    black around the model; a RandR change of the screen makes the window
//    cover the new screen and the new primary monitor the client area, told
//    by X's events, so that a pump asks nothing until one came
//    (screen_watch.h)
//  - the background grey (200, 200, 200) until the first frame; no border,
//    no task-bar entry; an invisible pointer made from its AND and XOR masks
//    (cursor.h)
//  - the keyboard focus kept and taken back when another window takes it,
//    with no keyboard grab, and left alone while another client (a screen
//    locker) grabs the keyboard (focus_keeper.h)
//  - its place held: raised again whenever another window is mapped or
//    restacked, or the window itself is restacked below another or
//    circulated down (its own ConfigureNotify and CirculateNotify, and a
//    look at the stack), and put back over the whole screen without a
//    border whenever another client moves, resizes or borders it (after a
//    moment, so that a client that insists is not answered at once each
//    time); never raised while another client grabs the keyboard or the
//    pointer, which a grab of a moment tells before each raise
//    (AlreadyGrabbed: stay below; a grab that succeeds is let go at once),
//    also where the window's own focus events told of no grab
//  - covered whole by other windows (VisibilityNotify): Covered, and no
//    frame is drawn
//  - input while another client grabs the keyboard (the focus staying the
//    saver's) or the pointer: the pointer and the keyboard's state read once
//    a pump while the grab lasts, so that a move beyond the pointer rule or
//    a key pressed after the first reading still ends the saver; no request
//    without such a grab; a client that grabs the keyboard and takes the
//    focus (a locker) keeps its keys
//  - unmapped by another client: Close, since nothing sees it or reaches it
//    any more; destroyed or reparented by another client: one line and exit
//    code 1 (errors.h)
//  - events (events.h): any key -> KeyDown; pointer motion, or the pointer
//    entering the window -> MouseMove in the screen's pixels; a close by the
//    window manager of a managed window (Xwayland) -> Close; the client area
//    or the screen's size changed -> Resize, once per pump and only when
//    one of them is another; clicks alone -> nothing; events sent by another
//    client -> nothing (event_pump.h)
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/x11/focus_keeper.h"
#include "platform/x11/screen_layout.h"
#include "platform/x11/screen_watch.h"
#include "platform/x11/window.h"

namespace tovarin {

class OwnWindow {
 public:
  // Makes the hidden window over the display's default screen.
  explicit OwnWindow(Display* display);
  ~OwnWindow();
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;

  void Show();
  ClientArea Area() const;
  unsigned long Drawable() const { return window_; }
  VisualChoice ChooseVisual(const PIXELFORMATDESCRIPTOR& pfd);
  void UseVisual(std::uint32_t visualId);
  void OnEvent(const _XEvent& event, std::deque<WindowEvent>& messages);
  void AfterEvents(std::deque<WindowEvent>& messages);

  // True while other windows cover the window whole.
  bool Covered() const { return covered_; }

  // What a pump found of other clients' grabs, for the tests.
  bool OthersGrab() const { return focus_.OthersGrab() || othersPointerGrab_; }

 private:
  void Create(std::uint32_t visualId);
  void Destroy();
  // What an event tells of the window's place or of the focus and the
  // grabs, noted for AfterEvents; true when the event is no more than that.
  bool NotePlace(const _XEvent& event);
  bool NoteFocusAndGrabs(const _XEvent& event);
  void FollowScreen(std::deque<WindowEvent>& messages);
  void KeepFocusAndPlace();
  bool OnTop();
  bool OthersHoldAGrab();
  void Focus();
  void ReadGrabbedInput(std::deque<WindowEvent>& messages);

  Display* display_;
  int screen_ = 0;
  unsigned long root_ = 0;
  ScreenLayout layout_;
  ScreenWatch watch_;
  int glxFirstError_ = 0;
  bool overrideRedirect_ = true;  // false on Xwayland
  unsigned long window_ = 0;
  std::uint32_t visualId_ = 0;   // the window's visual
  unsigned long colormap_ = 0;   // a colour map of our own for it, 0: the screen's
  unsigned long cursor_ = 0;     // the invisible pointer
  unsigned long atoms_[7] = {};  // WM_PROTOCOLS, WM_DELETE_WINDOW, ...
  bool shown_ = false;

  FocusKeeper focus_;
  bool othersPointerGrab_ = false;              // another client grabbed the pointer from the window
  bool focused_ = false;                        // the keyboard focus is the window's
  bool screenChanged_ = false;                  // the screen changed, not yet followed
  bool coverPending_ = false;                   // another client moved or resized the window
  std::uint32_t movedAt_ = 0;                   // when that was first seen
  bool raisePending_ = false;                   // another window was mapped or restacked
  bool stackChanged_ = false;                   // the window itself was restacked or circulated
  std::optional<std::uint32_t> lastGrabProbe_;  // when a raise last found another's grab
  bool covered_ = false;                        // the window is covered whole
  bool unmapped_ = false;                       // another client unmapped the window

  // The last readings of the pointer and the keyboard under another's grab.
  bool readingGrabbed_ = false;
  int pointerX_ = 0;
  int pointerY_ = 0;
  char keys_[32] = {};
};

static_assert(WindowMode<OwnWindow>);

}  // namespace tovarin
