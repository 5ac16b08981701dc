// The Wayland connection's faults: each ends the saver with one line on
// standard error and exit code 1, its lock file removed (process_end.h).
//  - no compositor to connect to (WAYLAND_DISPLAY names none, or it refuses)
//  - a compositor that takes the connection but does not answer while the
//    surfaces are set up (kCompositorAnswerSeconds)
//  - the compositor went away, or the connection broke
//  - a protocol error that the compositor sent (the interface, the object,
//    the code)
//  - a compositor without what the saver needs (wl_compositor, and
//    layer-shell or xdg-shell)
#pragma once

#include <string>

struct wl_display;

namespace tovarin {

// The one line for a connection that failed: the protocol error that the
// compositor sent, else the system's error.
std::string ConnectionFaultLine(const char* interfaceName, unsigned objectId, unsigned code, int systemError);

// Ends the saver with the line for the connection's fault.
[[noreturn]] void EndOnConnectionFault(wl_display* display);

// Ends the saver with the fault's line where `result` (of a libwayland
// call) says the connection failed; returns it otherwise.
int CheckConnection(wl_display* display, int result);

// How long the compositor may take to answer one round trip while the
// saver sets up its surfaces, in seconds: one that takes the connection but
// never answers ends the saver with one line instead of holding it.
inline constexpr unsigned kCompositorAnswerSeconds = 5;

// A round trip to the compositor (wl_display_roundtrip), its events
// dispatched, that gives up with one line and exit code 1 when no answer
// comes within kCompositorAnswerSeconds.
void RoundTrip(wl_display* display);

// Ends the saver with one line: "tovarin: " and the text.
[[noreturn]] void EndWithLine(const std::string& text);

}  // namespace tovarin
