// The Windows backend's saver window: its class, its creation hidden, its
// place over the screens and its showing in front.
#pragma once

#include <cstdint>

#include "platform/monitor_rect.h"

namespace tovarin {

class Win32Platform;

// The window (an HWND) and the invisible cursor (an HCURSOR) of its class.
struct SaverWindow {
  void* window = nullptr;
  void* cursor = nullptr;
};

// The hidden saver window: a class with its own device context, the
// scroll-bar colour as background and the invisible cursor; borderless,
// topmost, no task-bar entry, at its restored size of 3675 x 3540 twips.
// Its procedure hands each message to `platform` (HandleMessage) and leaves
// the rest to the system. A null window when it cannot be created.
SaverWindow CreateHiddenSaverWindow(Win32Platform* platform);

// Places the window over `cover` (the whole virtual screen), topmost,
// without activating it.
void PlaceSaverWindow(void* window, const MonitorRect& cover);

// Places the window over `cover` while still hidden, then shows it there,
// topmost: the window at its restored size is never on the screen.
void ShowSaverWindow(void* window, const MonitorRect& cover);

// Brings the shown window to the foreground, with the keyboard, and paints
// it.
void BringSaverWindowToFront(void* window);

// Destroys the window; `quietly`, none of its last messages reaches the
// platform (the process ends right after).
void DestroySaverWindow(void* window, bool quietly);

}  // namespace tovarin
