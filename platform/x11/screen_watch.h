// How the saver learns that the area it draws on changed under it: the X
// screen under its own window (a new size, monitors set or deleted, another
// primary monitor), or the host's window resized. X tells of each with an
// event, so a pump asks X nothing until one has come.
//
// Checklist:
//  - the screen: RandR's screen-change notification (size, rotation,
//    primary output) and the root window's structure notification, with
//    which RandR 1.5 tells of a monitor set or deleted (a ConfigureNotify of
//    the root window of the same size) and which also comes with every new
//    size
//  - the saver's own window made to cover the new screen, one request
//  - the host's window: its structure notification, beside what the saver
//    selected on it already (nothing else); its size asked once, after that
#pragma once

#include <optional>

#include "platform/x11/screen_layout.h"

typedef struct _XDisplay Display;
union _XEvent;

namespace tovarin {

// What tells of a change of one X screen: its root window, and RandR's
// first event number on the display (-1 where the server has no RandR).
struct ScreenWatch {
  int screen = 0;
  unsigned long root = 0;
  int randrEvent = -1;
};

// From now on X tells of every change of the screen's size and monitors.
ScreenWatch WatchScreenChanges(Display* display, int screen);

// True when the event tells that the watched screen may have changed: its
// layout is then asked again (the root window's size with it, which is the
// screen's also where RandR knows only a part of it, under Xinerama).
bool NoteScreenChange(const ScreenWatch& watch, const _XEvent& event);

// Moves and resizes the saver's own window to cover the whole screen.
void CoverScreen(Display* display, unsigned long window, const ScreenLayout& layout);

// From now on X tells of the host's window's changes of size; gives the
// window as a client area (the whole of it) as it is once that holds,
// nothing when the window cannot be asked.
std::optional<ClientArea> WatchHostWindowSize(Display* display, unsigned long window);

// The window as a client area, when the event tells of its size (a
// ConfigureNotify of the window, which also comes when it is only moved or
// restacked).
std::optional<ClientArea> HostWindowConfigured(const _XEvent& event, unsigned long window);

}  // namespace tovarin
