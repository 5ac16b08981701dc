// A window that a screen-saver host (XScreenSaver) hands to the saver in
// XSCREENSAVER_WINDOW: the saver draws on it instead of on a window of its
// own. The host owns it: the saver maps, moves, resizes and grabs nothing of
// it, selects only its structure events (to follow its size, screen_watch.h)
// and leaves its pointer alone.
//
// Checklist:
//  - the variable's value: the whole text is the id, 0x-hexadecimal (either
//    case) or decimal, no sign, no blanks, at most 32 bits, not 0
//  - whether the id names a window on the display, and whether that window
//    can be drawn on (an input-only window cannot), asked on a connection of
//    its own so that a missing window is an answer, not an X error
//  - whether the window's own visual can carry an OpenGL context, and how
//    close it comes to the saver's pixel-format request
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

// Xlib's display connection, named without Xlib's header and its macros.
struct _XDisplay;

namespace tovarin {

// The environment variable in which the host names its window.
inline constexpr const char* kHostWindowVariable = "XSCREENSAVER_WINDOW";

// The window id that the text names, or nothing when it names none:
// "0x2a00007", "0X2A00007" and "44040199" name the same window.
std::optional<std::uint32_t> ParseHostWindowId(std::string_view text);

// True when the value is a window id and the display that DISPLAY names has
// a window of that id: only then does the saver take its lock under a host
// (a value that names none ends it at its start, and leaves nothing).
bool NamesHostWindow(const char* value);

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
// read, display_faults.h).
std::optional<HostWindowInfo> InspectHostWindow(const char* displayName, std::uint32_t windowId);

// What OpenGL can make of a window's visual.
struct HostVisual {
  bool openGl = false;  // the visual carries OpenGL at all
  bool rgba = false;    // RGBA, not colour-index
  bool doubleBuffer = false;
  int colourBits = 0;  // red + green + blue
  int depthBits = 0;
};

// The visual with that id on the display, as OpenGL describes it; all
// false when the display has no such visual or no OpenGL.
HostVisual DescribeHostVisual(_XDisplay* display, std::uint32_t visualId);

// A rendering context for windows of the visual, not made current, made
// with GLX itself; null where GLX cannot make one. (SDL's own way first asks
// the window for its visual, keeping the X error to itself, and reads that
// visual even where the window has gone, and crashes; the host's visual is
// known here.) SDL binds, swaps and deletes it as one of its own.
void* CreateHostContext(_XDisplay* display, std::uint32_t visualId);

// How a window's visual meets a pixel-format request: a window keeps its
// own visual, so it is the only format there is.
enum class HostFormatMatch {
  NoSurface,  // no OpenGL surface on this window
  Exact,      // what was asked for, or more
  Closest,    // an RGBA OpenGL surface, but less than was asked for
};
HostFormatMatch MatchHostVisual(const HostVisual& visual, const PIXELFORMATDESCRIPTOR& pfd);

}  // namespace tovarin
