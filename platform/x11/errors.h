// What the Linux backend does when the X display fails it: each failure is
// told in one line on standard error that names the display, and the
// program ends with exit code 1, never hanging and never spinning.
//
// Checklist:
//  - a display name as it stands in a message: quoted, every byte that is
//    not printable ASCII escaped (no line break, no terminal control from a
//    hostile DISPLAY), a very long name cut short
//  - the connection lost while the program runs (the X server ended or was
//    killed): ended at once, also in a box's own process
//  - the host's window destroyed under the saver, at any moment from the
//    first request about it on (also in the middle of the start, while the
//    saver window and its OpenGL surface are being made on it), or the
//    saver's own window destroyed or reparented by another client: ended at
//    once, with one line that names the window, whether the core protocol
//    or GLX tells of it
//  - any other X or GLX error that the program does not expect (a driver
//    that is missing, a request the server refuses): one line that names
//    the error, the request and the display, and exit code 1, never Xlib's
//    report; the errors of a probe or an inspection are expected and noted
//    (ExpectedXErrors)
//  - every one of these ways out removes the lock file first (process_end.h)
// Opening a display, and the lines of a display that cannot be opened, are
// display.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

// Xlib's display connection, named without Xlib's header and its macros.
struct _XDisplay;

namespace tovarin {

// How many bytes of a display name a message shows at most.
inline constexpr std::size_t kDisplayNameShown = kQuotedBytesShown;
// The display name quoted for a message, as every text of the user's is
// (QuoteForMessage).
std::string QuoteDisplayName(std::string_view name);

// Installs the program's one X error path, before the first request: a lost
// connection to any X display of the program, and every X or GLX error that
// the program does not expect, end it with one line on standard error and
// exit code 1 (Xlib's own handlers write a report of several lines and run
// the exit hooks, which may talk to the display again). Installed again
// where a library may have put its own handler in its place.
void InstallXErrorPath();

// Whose window the error path watches: an error that tells of its loss
// (destroyed, or a GLX drawable of it gone) gets a line of its own.
enum class WatchedWindow {
  Own,   // the saver's own window
  Host,  // the host's window (XSCREENSAVER_WINDOW)
};

// From now on the loss of the window `windowId` is told as the loss of that
// window. `glxFirstError` is the first error code of the server's GLX
// extension (0 where it has none), whose errors about a drawable that has
// gone count too.
void WatchWindowLoss(std::uint32_t windowId, WatchedWindow whose, int glxFirstError);

// Ends the program with the line that tells of the watched window's loss:
// for the events that say so (DestroyNotify, ReparentNotify), `how` the
// saver's own window was lost ("destroyed", "reparented"); the host's window
// is gone, whatever the way.
[[noreturn]] void EndWithWindowLost(const char* how);

// While it lives, X errors are what the program expects (the answers of a
// probe or an inspection on its display): they are noted, not fatal. It
// waits for the answers to the requests made before it on its display (none
// for a null one), so none of their errors is taken for one of the scope's;
// the program's handler is in place meanwhile, and whatever handler was
// there before is put back at its end.
class ExpectedXErrors {
 public:
  explicit ExpectedXErrors(_XDisplay* display);
  ~ExpectedXErrors();
  ExpectedXErrors(const ExpectedXErrors&) = delete;
  ExpectedXErrors& operator=(const ExpectedXErrors&) = delete;
  // Waits for the answers to the scope's requests: true when any failed.
  bool Failed();

 private:
  _XDisplay* display_;
  bool outerFailed_;    // what an enclosing scope had noted, given back at the end
  void (*previous_)();  // the X error handler before the scope
};

// Asks the display about the watched window and waits for the answer: where
// the window has gone, the program ends there, with its one line (a null
// display asks nothing).
void EndIfWatchedWindowIsGone(_XDisplay* display);

}  // namespace tovarin
