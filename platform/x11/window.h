// The saver window of the Linux backend, in one of its two modes, chosen
// once as the backend starts (XSCREENSAVER_WINDOW) and made with the window:
// the saver's own window over the whole X
// screen (own_window.h), or the window that a host hands over in
// XSCREENSAVER_WINDOW (host_window.h). The contract's translation
// (x11_platform.h) asks the mode and never branches on it.
#pragma once

#include <concepts>
#include <cstdint>
#include <deque>

#include "platform/platform.h"
#include "platform/x11/context.h"
#include "platform/x11/screen_layout.h"

// Xlib's event, named without Xlib's header and its macros.
union _XEvent;

namespace tovarin {

// What each mode provides, in the mode's own terms:
//   Show()            makes the window visible and gives it the keyboard,
//                     where the mode's window is the saver's to show
//   Area()            the client area: its size, and its lower left corner in
//                     the drawing surface
//   Drawable()        the X window that OpenGL draws on
//   ChooseVisual(pfd) the visual for the pixel-format request (format 0: none)
//   UseVisual(id)     the window takes the chosen visual from now on (it is
//                     made again with it where it had another)
//   OnEvent(e, m)     takes note of one of X's events, in their order, adding
//                     to `m` what the saver is to be told of it
//   Covered()         true while other windows cover the drawable whole, as
//                     the last pump found it (nothing is drawn meanwhile)
//   AfterEvents(m)    once per pump, after the queue was read: what the mode
//                     does between two reads (following the screen, keeping
//                     the focus and its place), adding to `m` what the saver
//                     is to be told
// The two modes are two types that meet this one interface, held in one
// variant (x11_platform.h): no virtual call, so a mode is chosen once and
// stays a plain object.
template <class Mode>
concept WindowMode = requires(Mode& mode, const Mode& shown, const PIXELFORMATDESCRIPTOR& pfd,
                              const _XEvent& event, std::deque<WindowEvent>& messages,
                              std::uint32_t visualId) {
  mode.Show();
  { shown.Area() } -> std::same_as<ClientArea>;
  { shown.Drawable() } -> std::same_as<unsigned long>;
  { shown.Covered() } -> std::same_as<bool>;
  { mode.ChooseVisual(pfd) } -> std::same_as<VisualChoice>;
  mode.UseVisual(visualId);
  mode.OnEvent(event, messages);
  mode.AfterEvents(messages);
};

}  // namespace tovarin
