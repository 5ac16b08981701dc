// Reading the X connection's events for the saver's loop, with the work of
// one pump bounded whatever another client sends.
//
// Checklist:
//  - the events are XCB's to read (the display's event queue is handed to
//    XCB as the connection opens, TakeEventQueue): XCB reads the socket a
//    block at a time, where Xlib would turn every event into one of its own
//    as it reads, too slowly to keep up with a server that floods the
//    connection, and would read on for as long as events keep coming
//  - at most kEventsPerPump events taken from the connection per pump, in
//    the order they came; the rest waits for the next pump, so a pump always
//    ends and the pass goes on to its frame. A wait sets aside at most as
//    many events that count; beyond, it leaves the rest to the server and
//    sleeps, so the queue kept here never grows past a pump's worth
//  - events that another client sent (send_event set, XSendEvent) are
//    dropped unseen and at once, input, structure and focus alike, as
//    careful X clients treat them: only the server's own events tell what
//    happened. A window manager's WM_PROTOCOLS message, which only ever
//    comes sent, is handed on for the window mode to judge (its close of a
//    managed window). So a flood of sent events costs
//    a few tens of nanoseconds each, and a real key behind it is read within
//    a pump or two
//  - the events that count are made Xlib's events by Xlib's own converters
//    (extensions' included: RandR's, and the GLX driver's own, whose side
//    effects happen as before); an X error that comes among them (of a
//    request made through XCB) goes to the one X error path (errors.h).
//    Errors of Xlib's own requests Xlib still sets aside and reports itself
//  - CheckTypedWindowEvent stands where Xlib's XCheckTypedWindowEvent was
//    (Xlib's own event calls find nothing on a connection whose events are
//    XCB's)
#pragma once

#include <cstdint>
#include <functional>

// Xlib's types, named without Xlib's header and its macros.
struct _XDisplay;
union _XEvent;

namespace tovarin {

// The most events that one pump takes from the connection, and the most
// that a wait sets aside for the next pump. Reading and dropping a sent
// event costs some 0.1 to 0.2 us, a real one converted by Xlib about 0.2 us,
// and six times that in a sanitizer build (a pump of a million took 1.2 s
// there, with no frame meanwhile). A full pump of this many takes some 7 ms,
// or some 40 ms in a sanitizer build, under one pass of the saver (50 ms),
// so the frame after it comes within a pass or two however far behind a
// flood the connection is. The waits between the passes read on without
// this bound (only what they set aside is bounded), so a flood of sent
// events is still drained as fast as it comes.
inline constexpr int kEventsPerPump = 1 << 15;

// Hands the display's events to XCB, to be read here only. Called once,
// right after the display is opened, before any event is read.
void TakeEventQueue(_XDisplay* display);

// Hands each event that counts, of at most kEventsPerPump that have come,
// to `handle`, in order: first those that a CheckTypedWindowEvent set
// aside, then those that XCB has read or reads now. Never waits. Gives the
// number of events taken.
int ReadPumpEvents(_XDisplay* display, const std::function<void(const _XEvent&)>& handle);

// Waits `milliseconds` (never less), reading the connection meanwhile as
// its events come: the sent ones are dropped at once, the others set aside
// for the next pump. So the socket never fills while the saver sleeps, and
// the server never has to hold a flood's events for it, which would delay
// every answer and every real key behind them.
void WaitReadingEvents(_XDisplay* display, std::uint32_t milliseconds);

// As XCheckTypedWindowEvent: takes the first event of `type` about
// `window` of those that have come into `event`, and sets the others aside
// for the next pump; false when there is none. Never waits.
bool CheckTypedWindowEvent(_XDisplay* display, unsigned long window, int type, _XEvent& event);

}  // namespace tovarin
