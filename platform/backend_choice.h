// Which backend the program runs on, where a system has more than one (on
// Linux: X11 and Wayland).
//
//  - under a host (XSCREENSAVER_WINDOW set: XScreenSaver, mate-screensaver,
//    xsecurelock) always X11: the host's window is an X window
//  - otherwise TOVARIN_BACKEND forces one: "x11" or "wayland"; any other
//    value is refused with one line and exit code 1
//  - otherwise Wayland where WAYLAND_DISPLAY is set (a Wayland desktop),
//    else X11
//  - a Wayland desktop whose compositor has no shell that can cover its
//    outputs (neither layer-shell nor xdg-shell) hands over to X11 where
//    DISPLAY names an X server (its Xwayland), unless TOVARIN_BACKEND asks
//    for Wayland; this is settled before anything is shown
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

// What the compositor offers, as asked before the backend is chosen.
enum class CompositorShells { Some, None, Unknown };

// True when the program, bound for Wayland, should ask the compositor
// whether it has a shell: DISPLAY names an X server to hand over to, and
// the forcing variable does not ask for Wayland.
bool MayHandOverToX11(const char* forced, const char* xDisplay);

// The backend once the compositor has answered: X11 where it has no shell
// (and MayHandOverToX11 holds), else the one chosen.
Backend AfterAskingTheCompositor(Backend chosen, const char* forced, const char* xDisplay,
                                 CompositorShells shells);

}  // namespace tovarin
