// The X backend's scope of the previous-instance lock (posix/instance.h
// holds the lock itself): the X server that DISPLAY reaches, and under a
// host the host's window.
//
// Checklist of what it supports:
//  - one scope per X server, however DISPLAY spells it: the name is parsed
//    by the X library's own parser, and the local server is ":N" with N as
//    the library connects to it (":0", ":0.1", "unix:0", "unix/:0", ":00",
//    ": 0", ":+0" and ":4294967296" are one); a display over TCP is
//    "host:N" (the host in lower case), apart from the local one; a name
//    that reaches no server stays as it stands
//  - under a host (XSCREENSAVER_WINDOW), one scope per host window ("0x2a",
//    "0X2A" and "42" are one), apart from the saver started by hand
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovarin {

// The X display as a scope: the server that the name reaches, with the
// screen number dropped (see the checklist above).
std::string DisplayScope(std::string_view display);

// The whole scope: the display's, and under a host the host's window,
// named by its id as a number ("0x2a" and "42" are one window); a value
// that is no window id stands as it is.
std::string InstanceScope(std::string_view display,
                          std::optional<std::string_view> hostWindow = std::nullopt);

}  // namespace tovarin
