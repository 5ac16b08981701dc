// Opening an X display: the one way that the backend opens every display
// connection it makes, so that none of them can hold the program for good.
//
// Checklist:
//  - a display that accepts the connection but does not answer while it is
//    opened: given up after a few seconds, with one line that names it and
//    exit code 1
//  - an authority file (XAUTHORITY, else ~/.Xauthority) that is no regular
//    file (a FIFO, a device such as /dev/zero): reading it would wait for
//    good or never end, so no display is opened, and the line says why
//  - a display that cannot be opened: one line that names it (or says that
//    DISPLAY is not set, and on a Wayland desktop what to use), exit code 1
//  - every one of these ways out removes the lock file first (process_end.h)
#pragma once

#include <optional>
#include <string>

// Xlib's display connection, named without Xlib's header and its macros.
struct _XDisplay;

namespace tovarin {

// How long opening the display may take before the program gives up.
inline constexpr unsigned kDisplayOpenSeconds = 5;

// Opens the display `name` (null: the one that DISPLAY names) with its
// guards: not at all where the authority file cannot be read
// (AuthorityFileFault), and given up with one line where it does not
// answer within kDisplayOpenSeconds (DisplayOpenTimer). Null when it
// cannot be opened.
_XDisplay* OpenXDisplay(const char* name);

// Why the X library could not read the authority file that it would read
// to open a display (the one XAUTHORITY names, else ~/.Xauthority), for a
// file that is there but is no regular file, or is far too large to be an
// authority file; nothing when it is a regular file of a likely size or
// missing (the server then decides).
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

// The display could not be opened: one line that names it (quoted, with its
// odd bytes escaped, so the message stays one line whatever DISPLAY holds),
// then exit code 1.
[[noreturn]] void EndWithoutDisplay();

}  // namespace tovarin
