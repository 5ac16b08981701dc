// The real backend: SDL2 on X11, with OpenGL through SDL's GLX surfaces.
//
// Checklist of what it supports:
//  - process: previous instance per user and X server (however DISPLAY
//    spells it), or per host window under a host, held as a lock on a file
//    in a folder that only the user can reach, removed as the saver ends;
//    none for a preview or a host's value that names no window
//    (single_instance.h); closed standard descriptors opened on /dev/null
//    first of all (standard_descriptors.h);
//    the arguments joined by blanks, ending at once with _exit(0), or 1
//    once a failure was told on standard error (after a leak check in
//    sanitizer builds, process_end.h)
//  - message box: SDL's simple box, OK only, no icon, caption "Tovarin",
//    centred across the screen (a third of the way down, where SDL puts its
//    boxes); Japanese text also in a non-UTF-8 locale; the text on standard
//    error where no box can be shown, and the exit code then 1; never a box
//    under a host (XSCREENSAVER_WINDOW set), whose windows it would stand
//    above: the text on standard error instead; a box never outlives the
//    program
//  - window: hidden until shown; one override-redirect window over the
//    whole X screen that DISPLAY names, so every monitor and every panel is
//    covered, with or without a window manager, and nothing moves it; the
//    client area is the primary monitor (screen_layout.h), the rest is the
//    black around the model; a RandR change of the screen (a new size,
//    monitors set or deleted, another primary) makes the window cover the
//    new screen and the new primary monitor the client area, told by X's
//    events, so that a pump asks nothing until one came (screen_watch.h);
//    the background grey (200, 200, 200) until the first frame; borderless,
//    no task-bar entry, an invisible pointer made from its AND and XOR
//    masks; the keyboard focus kept and taken back when another window takes
//    it, with no keyboard grab, and left alone while another client (a
//    screen locker) grabs the keyboard (focus_keeper.h); the desktop still
//    free to lock (screen saver allowed); the window unmapped by another
//    client closes, since nothing sees it or reaches it any more
//  - events: any key -> KeyDown (no input method sees the keys, and what
//    one hands over still counts as a key); pointer motion, or the pointer
//    entering the window -> MouseMove in the screen's pixels; a close by the
//    window manager -> Close; the client area changed (the screen, or the
//    host's window resized) -> Resize, once per pump and only when its size
//    or place is another; mouse clicks alone -> nothing
//  - signals keep their default actions: a host's SIGTERM ends the program
//    at once, also while a message box is open; SIGTERM, SIGINT and SIGQUIT
//    get them back even where the parent left them ignored, and the signals
//    that end the saver are unblocked where the parent blocked them; each
//    removes the lock file before its default end; a broken pipe is
//    ignored, so an X server that hangs up ends the program with the
//    display's one line; SIGTSTP, SIGTTIN and SIGTTOU are ignored, and
//    SIGCHLD has its default action (process_start.h)
//  - SDL's hints that the saver sets hold whatever SDL's variables in the
//    environment say (sdl_hints.h)
//  - pixel format and context: the request as SDL's OpenGL attributes, the
//    closest format when the exact one cannot be had, 0 when there is no
//    OpenGL surface at all (no GLX); contexts as small 32-bit handles
//  - timer and sleep: the monotonic clock in wrapping milliseconds; a sleep
//    to an absolute deadline that never wakes early
//  - a host's window (XSCREENSAVER_WINDOW names one, host_window.h): the
//    saver window is that window, drawn on with its own visual and sized as
//    it is, its size followed from its ConfigureNotify (its structure events
//    selected, nothing else); the host maps it, owns its pointer and its
//    input (no event is the saver's, no keyboard grab) and ends the saver
//    with SIGTERM; a value that names no window, or the window destroyed
//    under the saver at any moment, also during the start, ends the program
//    with one line and exit code 1; so does a window that can carry no
//    OpenGL (the failure's text, no box); its rendering context is made with
//    GLX from the window's known visual (host_window.h), which SDL binds,
//    swaps and deletes as its own
//  - no display: the switches that need one end with a one-line message on
//    standard error that names the display, and exit code 1; so do a
//    display that does not answer while it is opened (after a few seconds)
//    and a display that goes away while the program runs (display_faults.h)
//  - GLUT's display: the display that DISPLAY names, opened and asked for
//    GLX (x_window.h)
//
// Not supported:
//  - Wayland without Xwayland (the shapes are drawn through GLUT on X11)
//  - pointer buttons beyond the three, and the wheel: they count for nothing
//
// Where the system calls live: x_window.h (the X window behind SDL's, its
// background and full-screen marking), sdl_events.h (SDL's and X's events
// as messages), focus_keeper.h (the keyboard focus), host_window.h,
// screen_layout.h, single_instance.h, display_faults.h, process_end.h,
// monotonic_clock.h, quiet_environment.h, sdl_cursor_bits.h,
// process_start.h, standard_descriptors.h, sdl_hints.h; this file
// translates the contract's calls into them and into SDL's.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/focus_keeper.h"
#include "platform/sdl/screen_layout.h"
#include "platform/sdl/screen_watch.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/single_instance.h"
#include "platform/window_handles.h"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;
struct _XDisplay;

namespace tovarin {

class SdlPlatform final : public Platform {
 public:
  SdlPlatform(int argc, char** argv);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  TOVARIN_PLATFORM_CALLS
  // The exit code for the end of the program, also when Main returns.
  int ExitCode() const;

 private:
  bool OpenVideo();
  [[noreturn]] void EndWithoutDisplay();
  SDL_Window* CreateWindow(bool openGl);
  std::pair<int, int> ClientSize();

  std::string commandLine_;
  SingleInstance instance_;
  bool videoOpen_ = false;
  SDL_Window* window_ = nullptr;  // the saver window, once created
  SDL_Cursor* cursor_ = nullptr;  // its invisible pointer
  bool glLibraryLoaded_ = false;
  bool glWindow_ = false;  // window_ carries an OpenGL surface
  int chosenFormat_ = 0;   // what ChoosePixelFormat found, 0 = nothing yet
  bool formatSet_ = false;
  ContextTable contexts_;  // SDL's contexts behind their handles
  bool pumped_ = false;    // the system's queue was read in the current pump

  // The saver's own window over the screen, its monitors and its input.
  static int FilterEvent(void* self, SDL_Event* event);
  void KeepFocus();
  ScreenLayout layout_;                   // found when the first window is made
  bool shown_ = false;                    // ShowWindow has mapped the window
  FocusKeeper focus_;                     // the keyboard focus kept on the window
  XPointerEvents pointer_;                // the pointer's moves in X's own events
  std::deque<WindowEvent> pointerMoves_;  // X's pointer events, not yet handed out

  // The drawing area followed when it changes (screen_watch.h): the screen
  // under the saver's own window, or the host's window.
  bool NoteAreaChange(const _XEvent& event);
  void FollowScreen();
  ScreenWatch screenWatch_;     // what tells of a change of the screen
  bool screenChanged_ = false;  // such a change came, not yet followed
  bool resizePending_ = false;  // the client area changed: Resize not yet handed out

  // The host's window (XSCREENSAVER_WINDOW), used in place of one of our own.
  void UseHostWindow(const char* value);
  int ChooseHostPixelFormat(const PIXELFORMATDESCRIPTOR& pfd);
  void TellHostOnStandardError(std::string_view text);
  _XDisplay* HostDisplay();
  bool hostWindow_ = false;       // window_ is the host's window
  std::uint32_t hostVisual_ = 0;  // its visual, 0 when it has no pixels
  std::uint32_t hostId_ = 0;      // its id
  ClientArea hostArea_;           // its size, as X last told it
  bool noSurface_ = false;        // the host's window can carry no OpenGL surface

  // A failure was told on standard error (a box that could not be shown,
  // the reason why the saver cannot draw under a host): the exit code is 1.
  bool failureOnStandardError_ = false;
};

}  // namespace tovarin
