// The native Wayland backend: wayland-client, wayland-egl and EGL with
// desktop OpenGL; SDL2's message box only when a box is shown.
//
// Checklist of what it supports:
//  - process: the standard descriptors, the ending signals, job control and
//    broken pipes as on X11 (process_start.h, standard_descriptors.h); the
//    arguments joined by blanks; ending at once (process_end.h); the
//    libraries below write no file and print nothing on standard output
//    (quiet_environment.h)
//  - previous instance: per user and Wayland compositor, by its socket's
//    path (instance.h), through the same lock as on X11; none for a preview
//  - message box: SDL's box where SDL can show one (its Wayland driver, then
//    X11 where DISPLAY names a server); otherwise the text on standard error
//    and exit code 1
//  - window (window.h): a layer surface per output on the overlay layer, or
//    a fullscreen xdg-shell toplevel per output where the compositor has no
//    layer-shell; the model on the compositor's current output (the
//    drawing layer surface made for no output, placed where it enters),
//    the others black; outputs that
//    come and go while it runs (the model moves when its output goes, the
//    saver ends when none is left); the output's buffer scale
//  - events (events.h): any key, the pointer's position in the drawing
//    surface's coordinates; a toplevel that the compositor closes
//  - a locker started later: while the keyboard is away from the saver's
//    surfaces (swaylock without ext-session-lock takes it from its own
//    overlay surface), they stand on the top layer, under the locker; back
//    on the overlay when the keyboard returns, after the unlock
//  - pixel format and context (context.h): EGL's opaque config closest to
//    the request, desktop OpenGL; 0 where there is no EGL or no desktop
//    OpenGL (the window is then never shown)
//  - swap: never waits; while the compositor sends no frame callback for
//    the drawing surface (hidden, or its output off), passes go on and no
//    frame is swapped
//  - faults (errors.h): the compositor gone or a protocol error, or one that
//    does not answer while the surfaces are set up (5 s): one line, exit
//    code 1, the lock file removed; libwayland's own messages are silenced
//  - timer and sleep: the monotonic clock (clock.h)
//  - GLUT's display: none; no X connection is ever opened, so GLUT is left
//    alone (its shapes are not drawn)
//
//  - a compositor with neither layer-shell nor xdg-shell: the program asks
//    before it chooses (shell_probe.h) and runs on X11 where DISPLAY is set;
//    otherwise this backend ends with one line and exit code 1
//
// Not supported:
//  - a host's window (XSCREENSAVER_WINDOW): hosts are X11's, so a saver
//    under one always runs on the X11 backend
//  - ext-session-lock for the saver itself: a locker started later
//    stands above the saver (a session lock is above every layer)
#pragma once

#include <EGL/egl.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/posix/instance.h"
#include "platform/wayland/context.h"
#include "platform/wayland/window.h"
#include "platform/window_handles.h"

struct wl_display;

namespace tovarin {

class WaylandPlatform final : public Platform {
 public:
  WaylandPlatform(int argc, char** argv);
  ~WaylandPlatform() override;
  WaylandPlatform(const WaylandPlatform&) = delete;
  WaylandPlatform& operator=(const WaylandPlatform&) = delete;

  TOVARIN_PLATFORM_CALLS
  // The exit code for the end of the program, also when Main returns.
  int ExitCode() const;

 private:
  // Connects to the compositor once; ends the saver with one line where it
  // cannot.
  void Connect();
  // Reads what the compositor sent, without waiting, and what it changed.
  void Pump();
  // Makes the drawing surface on the window's drawing wl_surface.
  void AttachDrawing();

  std::string commandLine_;
  SingleInstance instance_;
  wl_display* display_ = nullptr;
  std::deque<WindowEvent> messages_;  // what the last read of the queue made
  std::unique_ptr<SaverWindow> window_;
  EglSurfaces egl_;
  ContextTable contexts_;
  int chosenFormat_ = 0;
  bool formatSet_ = false;
  bool pumped_ = false;
  bool failureOnStandardError_ = false;
};

}  // namespace tovarin
