// The Linux backend: Xlib and GLX directly, as XScreenSaver's display modes
// are written; SDL2's message box only when a box is shown.
//
// Checklist of what it supports:
//  - process: closed standard descriptors opened on /dev/null first of all
//    (standard_descriptors.h); previous instance per user and X server
//    (however DISPLAY spells it), or per host window under a host, held as
//    a lock on a file in a folder that only the user can reach, removed as
//    the saver ends, taken later where the folder cannot hold it at the
//    start, none for a preview or a host's value that names no window
//    (posix/instance.h, its scope x11/instance.h), and beside it a claim on
//    the X server itself, an X selection named for the user (and the host's
//    window), asked before the window is made (server_claim.h), so that
//    neither another name of the server nor a lock file tampered with lets
//    a second saver run; the arguments joined by
//    blanks, ending at once with _exit(0), or 1 once a failure was told on
//    standard error (after a leak check in sanitizer builds, process_end.h);
//    the signals that end a saver work whatever the parent handed down and
//    each removes the lock file before its default end, as every other
//    signal whose default ends the process does, a broken pipe is
//    ignored, so an X server that hangs up ends the program with the
//    display's one line, SIGTSTP, SIGTTIN and SIGTTOU are ignored, and
//    SIGCHLD has its default action (process_start.h); the libraries below
//    write no file and print nothing on standard output (quiet_environment.h)
//  - message box (message_box.h): SDL's simple box, loaded only when a box
//    is shown; the text on standard error where no box can be shown, and the
//    exit code then 1; never a box under a host (XSCREENSAVER_WINDOW set),
//    whose windows it would stand above: the text on standard error instead
//  - window: one of two modes, chosen once as the backend starts, from
//    XSCREENSAVER_WINDOW (window.h): the saver's own window over the whole X
//    screen (own_window.h, its pointer cursor.h), or the host's window
//    (host_window.h); the translation below never branches on the mode
//  - pixel format and context (context.h): the request as GLX's visual
//    attributes, the closest visual when the exact one cannot be had, 0 when
//    there is no OpenGL at all (no GLX, or no context that GLX can make: a
//    missing driver, a server without indirect GLX); contexts as small
//    32-bit handles
//  - the display (display.h): every connection opened one way, not at all
//    where the authority file is no regular file, and given up where the
//    server does not answer while it is opened, with one line and exit code
//    1 either way
//  - X errors (errors.h): one handler, installed before the first request;
//    an error that the saver does not expect ends it with one line and exit
//    code 1; so does a display that goes away
//  - pump: the connection's events read through XCB, at most a bounded
//    number per pump and while the saver sleeps, events that another client
//    sent dropped unread by the window (event_pump.h), so that no flood
//    keeps a pass from its frame or a real key from ending the saver
//  - drawing: nothing drawn or swapped while the window is covered whole
//    (VisibilityNotify) or the monitors are off (DPMS, display_power.h),
//    the passes going on; a drawable larger than the context can draw
//    (GL_MAX_VIEWPORT_DIMS, the renderbuffer limit) ends the saver with one
//    line and exit code 1 before any frame, at the start or on a Resize
//  - timer and sleep: the monotonic clock in wrapping milliseconds; a sleep
//    to an absolute deadline that never wakes early (clock.h), which reads
//    the X connection meanwhile once the window is there
//  - GLUT's display: the display that DISPLAY names, asked for GLX on the
//    program's own connection where that is the one GLUT opens; glutInit
//    runs on a thread of its own from the start of InitGL (its connection
//    and Mesa's set-up for it go on beside the pixel format's choice and
//    the context's creation; OpenGL is set up for the saver's own display
//    with the window, so that GLUT's comes second), so Xlib is made ready
//    for threads first and the X error handler expects a scope's errors on
//    the scope's connection only
//
// Not supported:
//  - Wayland without Xwayland (the shapes are drawn through GLUT on X11)
//  - pointer buttons beyond the three, and the wheel: they count for nothing
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/platform.h"
#include "platform/posix/instance.h"
#include "platform/window_handles.h"
#include "platform/x11/display_power.h"
#include "platform/x11/host_window.h"
#include "platform/x11/own_window.h"

typedef struct _XDisplay Display;

namespace tovarin {

class X11Platform final : public Platform {
 public:
  X11Platform(int argc, char** argv);
  ~X11Platform() override;
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  TOVARIN_PLATFORM_CALLS
  // The exit code for the end of the program, also when Main returns.
  int ExitCode() const;

  // The program's X connection, null until it is opened; the X window that
  // the saver draws on, 0 until it is created (for the tests).
  Display* XDisplay() const { return display_; }
  unsigned long XWindowId() const;
  // Asks the monitors' power of `query` from now on, in place of the DPMS
  // extension (for the tests: no X server here has DPMS).
  void UsePowerQuery(PowerQuery query) { power_ = DisplayPower(query); }

 private:
  bool OpenDisplay();
  void EndIfServerClaimed(std::optional<std::uint32_t> hostWindow);
  void EndIfBeyondOpenGl();
  ClientArea Area() const;
  // Calls `call` with the window's mode; the window must exist.
  template <class Call>
  decltype(auto) OnWindow(Call call) const {
    return std::visit(call, *window_);
  }

  std::string commandLine_;
  // The window's mode, read once at the start: the value of
  // XSCREENSAVER_WINDOW under a host, nothing for the saver's own window.
  std::optional<std::string> hostValue_;
  SingleInstance instance_;
  Display* display_ = nullptr;  // the program's one connection, once opened
  std::string displayName_;     // DISPLAY as it was when it was opened
  mutable std::optional<std::variant<OwnWindow, HostWindow>> window_;  // the saver window, in its mode
  std::optional<HostWindowInfo> hostWindowInfo_;  // the host's window as the instance test found it
  int chosenFormat_ = 0;                          // what ChoosePixelFormat found, 0 = nothing yet
  std::uint32_t visualId_ = 0;                    // the chosen format's visual
  bool formatSet_ = false;
  void* spareContext_ = nullptr;               // the probe's context, not yet handed out
  ContextTable contexts_;                      // GLX's contexts behind their handles
  std::deque<WindowEvent> messages_;           // what the last read of the queue found
  bool pumped_ = false;                        // the system's queue was read in the current pump
  std::optional<std::pair<int, int>> limits_;  // the largest drawable a context draws, once one was current
  DisplayPower power_;                         // the monitors' power (DPMS)
  bool powerOff_ = false;                      // the last pump found them off
  unsigned long claim_ = 0;                    // the window that holds the claim on the server

  // A failure was told on standard error (a box that could not be shown,
  // the reason why the saver cannot draw under a host): the exit code is 1.
  bool noSurface_ = false;
  bool failureOnStandardError_ = false;
};

}  // namespace tovarin
