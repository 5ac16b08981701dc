#include "platform/x11/event_pump.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

// Xlib's internal header, for its table of converters from the wire's
// events to its own (XESetWireToEvent), which extensions use the same way.
// It defines min and max as macros, which nothing here wants.
#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#include <xcb/xcb.h>
#undef min
#undef max

namespace tovarin {

namespace {

// The wire's event types: an error, a sent event's flag, and XGE's events
// (which the saver never selects).
constexpr std::uint8_t kErrorType = 0;
constexpr std::uint8_t kSentFlag = 0x80;
constexpr std::uint8_t kGenericEventType = 35;

// What is kept of the one connection whose events are read here: the
// events that CheckTypedWindowEvent took from XCB and set aside for the next
// pump, and the atom WM_PROTOCOLS, the one type of ClientMessage that counts.
struct Connection {
  Display* display = nullptr;
  std::deque<XEvent> setAside;
  xcb_atom_t protocols = 0;
};
Connection reading;

Connection& ReadingOf(Display* display) {
  if (reading.display != display) {
    reading.display = display;
    reading.setAside.clear();
    reading.protocols = static_cast<xcb_atom_t>(XInternAtom(display, "WM_PROTOCOLS", False));
  }
  return reading;
}

// Whether a sent event counts: a window manager's WM_PROTOCOLS message
// alone (its close of a managed window, which only ever comes sent).
bool SentEventCounts(const Connection& from, const xcb_generic_event_t* wire) {
  if ((wire->response_type & ~kSentFlag) != XCB_CLIENT_MESSAGE) return false;
  return reinterpret_cast<const xcb_client_message_event_t*>(wire)->type == from.protocols;
}

// An error of a request made through XCB, to the process's X error handler
// (errors.h), as Xlib would hand it.
void ReportError(Display* display, const xcb_generic_error_t& wire) {
  XErrorEvent error{};
  error.type = 0;
  error.display = display;
  error.resourceid = wire.resource_id;
  error.serial = wire.full_sequence;
  error.error_code = wire.error_code;
  error.request_code = wire.major_code;
  error.minor_code = static_cast<unsigned char>(wire.minor_code);
  const XErrorHandler handler = XSetErrorHandler(nullptr);
  XSetErrorHandler(handler);
  if (handler != nullptr) handler(display, &error);
}

// Xlib's converter for the type (an extension's for its events), put back
// as it was; false for an event that it keeps to itself or does not know.
// Xlib widens the event's sequence number from the last reply it read,
// which may be later than the event (XCB read the event while Xlib waited
// for that reply): the event is given that number, so that it is never
// taken for one from the future. The saver reads no event's serial.
bool ToXlibEvent(Display* display, xcb_generic_event_t* wire, XEvent& event) {
  const int type = wire->response_type & ~kSentFlag;
  wire->sequence = static_cast<std::uint16_t>(LastKnownRequestProcessed(display));
  using Converter = Bool (*)(Display*, XEvent*, xEvent*);
  const Converter convert = XESetWireToEvent(display, type, nullptr);
  XESetWireToEvent(display, type, convert);
  if (convert == nullptr) return false;
  event = XEvent{};
  return convert(display, &event, reinterpret_cast<xEvent*>(wire)) != 0;
}

// The next event that counts that XCB has read or reads now, at most
// `budget` events taken; false when none is left or the budget is spent.
// A sent event other than a ClientMessage is dropped before it costs more
// than its reading.
bool NextCounting(Display* display, const Connection& from, int& budget, XEvent& event) {
  xcb_connection_t* connection = XGetXCBConnection(display);
  while (budget > 0) {
    xcb_generic_event_t* wire = xcb_poll_for_event(connection);
    if (wire == nullptr) {
      // A broken connection ends the program through the one path.
      if (xcb_connection_has_error(connection) != 0) XSync(display, False);
      return false;
    }
    --budget;
    const std::uint8_t type = wire->response_type & ~kSentFlag;
    const bool sent = (wire->response_type & kSentFlag) != 0;
    bool counts = false;
    if (wire->response_type == kErrorType) {
      ReportError(display, *reinterpret_cast<xcb_generic_error_t*>(wire));
    } else if (type != kGenericEventType && (!sent || SentEventCounts(from, wire))) {
      counts = ToXlibEvent(display, wire, event);
    }
    std::free(wire);
    if (counts) return true;
  }
  return false;
}

}  // namespace

// From here on Xlib leaves the events alone; it still sets aside the errors
// of its own requests and reports them at its next round trip. Xlib asks XCB
// to set those errors aside only as it takes the socket for its requests,
// and it has held the socket since its own requests of the opening, taken
// while the events were still its own: until it gives the socket back, the
// error of a request of its that waits for an answer (a window destroyed
// under XGetWindowAttributes) would go among the events, and Xlib, finding
// neither answer nor error, would take the connection for lost. A request
// made through XCB takes the socket back (NoOperation: no answer, no
// error), so that Xlib's next request takes it anew, its errors set aside.
void TakeEventQueue(Display* display) {
  XSetEventQueueOwner(display, XCBOwnsEventQueue);
  xcb_no_operation(XGetXCBConnection(display));
  ReadingOf(display);
}

// What was set aside counts against the budget too.
int ReadPumpEvents(Display* display, const std::function<void(const XEvent&)>& handle) {
  XFlush(display);
  Connection& from = ReadingOf(display);
  std::deque<XEvent>& aside = from.setAside;
  int budget = kEventsPerPump;
  while (!aside.empty() && budget > 0) {
    const XEvent event = aside.front();
    aside.pop_front();
    --budget;
    handle(event);
  }
  XEvent event;
  while (NextCounting(display, from, budget, event)) handle(event);
  return kEventsPerPump - budget;
}

// The socket is drained whenever it has something, the events that count
// set aside for the next pump (a pump's worth at most: then the rest of the
// wait is slept); between, the thread waits in poll. The
// deadline is on the monotonic clock, and the wait never ends before it.
void WaitReadingEvents(Display* display, std::uint32_t milliseconds) {
  constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
  const auto now = [] {
    timespec reading{};
    clock_gettime(CLOCK_MONOTONIC, &reading);
    return static_cast<std::int64_t>(reading.tv_sec) * 1000 * kNanosecondsPerMillisecond + reading.tv_nsec;
  };
  const std::int64_t deadline = now() + static_cast<std::int64_t>(milliseconds) * kNanosecondsPerMillisecond;
  Connection& from = ReadingOf(display);
  XFlush(display);
  constexpr auto kMostSetAside = static_cast<std::size_t>(kEventsPerPump);
  for (std::int64_t left = deadline - now(); left > 0; left = deadline - now()) {
    // A pump's worth set aside: the rest stays with the server, unread.
    if (from.setAside.size() >= kMostSetAside) break;
    int budget = kEventsPerPump;
    XEvent next;
    while (from.setAside.size() < kMostSetAside && NextCounting(display, from, budget, next)) {
      from.setAside.push_back(next);
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    const auto wait = static_cast<int>((left + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond);
    if (budget > 0 && poll(&connection, 1, wait) < 0 && errno != EINTR) break;
  }
  for (std::int64_t left = deadline - now(); left > 0; left = deadline - now()) {
    const timespec rest{static_cast<time_t>(left / (1000 * kNanosecondsPerMillisecond)),
                        static_cast<long>(left % (1000 * kNanosecondsPerMillisecond))};
    nanosleep(&rest, nullptr);
  }
}

bool CheckTypedWindowEvent(Display* display, unsigned long window, int type, XEvent& event) {
  XFlush(display);
  Connection& from = ReadingOf(display);
  std::deque<XEvent>& aside = from.setAside;
  int budget = kEventsPerPump;
  XEvent next;
  while (NextCounting(display, from, budget, next)) aside.push_back(next);
  for (auto it = aside.begin(); it != aside.end(); ++it) {
    if (it->type == type && it->xany.window == window) {
      event = *it;
      aside.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace tovarin
