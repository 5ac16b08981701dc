// A window that a screen-saver host (XScreenSaver) hands to the saver in
// XSCREENSAVER_WINDOW, the second of the two window modes (window.h): the
// saver draws on it instead of on a window of its own. The host owns it: the
// saver maps, moves, resizes and grabs nothing of it, selects only its
// structure events (to follow its size, screen_watch.h) and leaves its
// pointer alone. The host maps it, owns its pointer and its input (no event
// is the saver's, no keyboard grab) and ends the saver with SIGTERM.
//
// Checklist:
//  - the variable's value: the whole text is the id, 0x-hexadecimal (either
//    case) or decimal, no sign, no blanks, at most 32 bits, not 0
//  - whether the id names a window on the display, and whether that window
//    can be drawn on (an input-only window cannot), asked on a connection of
//    its own so that a missing window is an answer, not an X error
//  - whether the window's own visual can carry an OpenGL context, and how
//    close it comes to the saver's pixel-format request
//  - a value that names no window, or the window destroyed under the saver
//    at any moment, also during the start, ends the program with one line
//    and exit code 1 (errors.h)
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "platform/x11/context.h"
#include "platform/x11/screen_layout.h"
#include "platform/x11/window.h"

// Xlib's display connection, named without Xlib's header and its macros.
struct _XDisplay;

namespace tovarin {

// The environment variable in which the host names its window.
inline constexpr const char* kHostWindowVariable = "XSCREENSAVER_WINDOW";

// The window id that the text names, or nothing when it names none:
// "0x2a00007", "0X2A00007" and "44040199" name the same window.
std::optional<std::uint32_t> ParseHostWindowId(std::string_view text);

// What the display says of a window id.
struct HostWindowInfo {
  enum class Kind {
    Missing,   // no window has that id
    Drawable,  // an input-output window: it has pixels to draw on
    NoPixels,  // an input-only window: nothing to draw on
  };
  Kind kind = Kind::Missing;
  std::uint32_t visualId = 0;  // its visual, for a drawable window
  int width = 0;
  int height = 0;
  int glxFirstError = 0;  // the first error code of the server's GLX, 0 for no GLX
};

// Asks the display `displayName` (DISPLAY's value, null for the default)
// about the window, and which error codes its GLX uses; nothing when the
// display cannot be opened (nor tried, for an authority file that cannot be
// read, errors.h).
std::optional<HostWindowInfo> InspectHostWindow(const char* displayName, std::uint32_t windowId);

// How a window's visual meets a pixel-format request: a window keeps its
// own visual, so it is the only format there is.
enum class HostFormatMatch {
  NoSurface,  // no OpenGL surface on this window
  Exact,      // what was asked for, or more
  Closest,    // an RGBA OpenGL surface, but less than was asked for
};
HostFormatMatch MatchHostVisual(const HostVisual& visual, const PIXELFORMATDESCRIPTOR& pfd);

// The host's window as the saver's window.
class HostWindow {
 public:
  // The window id that the variable's value names; a value that is not an
  // id ends the program with one line.
  static std::uint32_t IdOrEnd(const char* value);
  // Takes the window `id` (the variable's value `value`) on the display,
  // once it is known to be one: an id of no window ends the program with
  // one line, and so does its loss from now on. Its size is followed from
  // its structure events, selected beside the host's own. `known` is what
  // an inspection of the window already told (InspectHostWindow); without
  // it the window is inspected here.
  HostWindow(Display* display, std::uint32_t id, const char* value,
             const std::optional<HostWindowInfo>& known = std::nullopt);
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  void Show() {}
  ClientArea Area() const { return area_; }
  // What stands over the host's window is the host's own (its dialogs):
  // the saver selects nothing more on it than its size, and draws on.
  bool Covered() const { return false; }
  unsigned long Drawable() const { return window_; }
  VisualChoice ChooseVisual(const PIXELFORMATDESCRIPTOR& pfd);
  void UseVisual(std::uint32_t /*visualId*/) {}
  void OnEvent(const _XEvent& event, std::deque<WindowEvent>& messages);
  void AfterEvents(std::deque<WindowEvent>& messages);

 private:
  Display* display_;
  std::uint32_t window_;
  std::uint32_t visualId_ = 0;  // its visual, 0 when it has no pixels
  ClientArea area_;             // its size, as X last told it
  bool resized_ = false;        // X told of another size since the last pump
};

static_assert(WindowMode<HostWindow>);

}  // namespace tovarin
