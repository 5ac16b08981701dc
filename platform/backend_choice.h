// Which backend the program runs on, where a system has more than one (on
// Linux: X11 and Wayland).
//
//  - under a host (XSCREENSAVER_WINDOW set: XScreenSaver, mate-screensaver,
//    xsecurelock) always X11: the host's window is an X window
//  - otherwise TOVARIN_BACKEND forces one: "x11" or "wayland"; any other
//    value is refused with one line and exit code 1
//  - otherwise Wayland where WAYLAND_DISPLAY is set (a Wayland desktop),
//    else X11
#pragma once

#include <string>

namespace tovarin {

inline constexpr const char* kBackendVariable = "TOVARIN_BACKEND";

enum class Backend { X11, Wayland };

// The backend for the environment's values (null: not set); where the
// forcing variable holds a value that names no backend, X11 and the reason
// in `refusal`.
Backend ChooseBackend(const char* forced, const char* waylandDisplay, const char* hostWindow,
                      std::string& refusal);

}  // namespace tovarin
