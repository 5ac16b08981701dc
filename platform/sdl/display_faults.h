// What the real backend does when the X display fails it: each failure is
// told in one line on standard error that names the display, and the
// program ends with exit code 1, never hanging and never spinning.
//
// Checklist:
//  - a display name as it stands in a message: quoted, every byte that is
//    not printable ASCII escaped (no line break, no terminal control from a
//    hostile DISPLAY), a very long name cut short
//  - a display that accepts the connection but does not answer while it is
//    opened: given up after a few seconds
//  - an authority file (XAUTHORITY, else ~/.Xauthority) that is no regular
//    file (a FIFO, a device such as /dev/zero): reading it would wait for
//    good or never end, so no display is opened, and the line says why
//  - the connection lost while the program runs (the X server ended or was
//    killed): ended at once, also in a box's own process
//  - the host's window destroyed under the saver, at any moment from the
//    first request about it on (also in the middle of the start, while the
//    saver window and its OpenGL surface are being made on it): ended at
//    once, with one line that names the window, instead of Xlib's report of
//    the request, whether the core protocol or GLX tells of it
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Xlib's display connection, named without Xlib's header and its macros.
struct _XDisplay;

namespace tovarin {

// How many bytes of a display name a message shows at most.
inline constexpr std::size_t kDisplayNameShown = 200;
// How long opening the display may take before the program gives up.
inline constexpr unsigned kDisplayOpenSeconds = 5;

// The display name quoted for a message: `":0"`, `"\x1b[2J"`, or
// `"xxxx"... (100002 bytes)` for a name longer than kDisplayNameShown.
std::string QuoteDisplayName(std::string_view name);

// Why the X library could not read the authority file that it would read
// to open a display (the one XAUTHORITY names, else ~/.Xauthority), for a
// file that is there but is no regular file; nothing when it is a regular
// file or missing (the server then decides).
std::optional<std::string> AuthorityFileFault();

// While it lives, ends the program with one line and exit code 1 once
// `seconds` have passed: it guards the opening of the display.
class DisplayOpenTimer {
 public:
  // `display` is the name being opened, null when DISPLAY is not set.
  DisplayOpenTimer(const char* display, unsigned seconds);
  ~DisplayOpenTimer();
  DisplayOpenTimer(const DisplayOpenTimer&) = delete;
  DisplayOpenTimer& operator=(const DisplayOpenTimer&) = delete;
};

// From now on a lost connection to any X display of the program ends it
// with one line and exit code 1 (and the lock file removed, process_end.h) (Xlib's own handler writes two
// lines and then runs the exit hooks, which may talk to the dead display again).
void EndWhenDisplayIsLost();

// From now on an X error about the window `windowId` (a host's window that
// has been destroyed) ends the program with one line and exit code 1;
// every other X error is handled as before. `glxFirstError` is the first
// error code of the server's GLX extension (0 where it has none), whose
// errors about a drawable that has gone count too.
void EndWhenHostWindowIsLost(std::uint32_t windowId, int glxFirstError);

// Asks the display about the window that EndWhenHostWindowIsLost watches
// and waits for the answer: where the window has gone, the program ends
// there, with its one line. For the moments around a library's work that
// keeps X errors to itself (a null display asks nothing).
void EndIfHostWindowIsGone(_XDisplay* display);

}  // namespace tovarin
