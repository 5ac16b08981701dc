/*
 * Turns a failed Wayland connection into one line on standard error and the end of the process.
 * CheckConnection looks at a libwayland call's result and hands a failure to EndOnConnectionFault,
 * which asks the display what went wrong and ends through EndWithLine. RoundTrip sends a sync
 * request and runs its own read loop, so that the wait for the answer has a time limit.
 */
#include "platform/wayland/errors.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/clock.h"
#include "platform/posix/process_end.h"

namespace tovarin {

std::string ConnectionFaultLine(const char* interfaceName, unsigned objectId, unsigned code,
                                int systemError) {
  if (interfaceName != nullptr) {
    return "the Wayland compositor sent protocol error " + std::to_string(code) + " on " + interfaceName +
           "@" + std::to_string(objectId);
  }
  if (systemError == EPIPE || systemError == ECONNRESET || systemError == 0) {
    return "lost the connection to the Wayland compositor";
  }
  return std::string("lost the connection to the Wayland compositor (") + std::strerror(systemError) + ")";
}

void EndOnConnectionFault(wl_display* display) {
  const int error = wl_display_get_error(display);
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  std::uint32_t code = 0;
  // Only EPROTO has an interface, an object id and a code to fetch; other errors are told by their
  // errno value.
  if (error == EPROTO) code = wl_display_get_protocol_error(display, &interface, &id);
  EndWithLine(ConnectionFaultLine(interface != nullptr ? interface->name : nullptr, id, code,
                                  error == EPROTO ? 0 : error));
}

int CheckConnection(wl_display* display, int result) {
  // EAGAIN means only that the socket cannot take more for now, so the caller goes on. errno is
  // read here, so nothing may come between the libwayland call and this check.
  if (result < 0 && errno != EAGAIN) EndOnConnectionFault(display);
  return result;
}

namespace {

void OnSyncDone(void* data, wl_callback* callback, std::uint32_t /*serial*/) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(callback);
}
const wl_callback_listener kSyncListener = {OnSyncDone};

}  // namespace

void RoundTrip(wl_display* display) {
  bool done = false;
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &kSyncListener, &done);
  const std::uint32_t start = MonotonicMilliseconds();
  const std::uint32_t limit = kCompositorAnswerSeconds * 1000;
  while (!done) {
    // A read can be prepared only while the queue is empty, so queued events are dispatched until
    // it is. After that, each way on must either read or cancel.
    while (wl_display_prepare_read(display) != 0)
      CheckConnection(display, wl_display_dispatch_pending(display));
    CheckConnection(display, wl_display_flush(display));
    // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 10 is 16 ms.
    const std::uint32_t spent = MonotonicMilliseconds() - start;
    if (spent >= limit) {
      wl_display_cancel_read(display);
      EndWithLine("the Wayland compositor does not answer (gave up after " +
                  std::to_string(kCompositorAnswerSeconds) + " s)");
    }
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(limit - spent)) > 0) {
      CheckConnection(display, wl_display_read_events(display));
    } else {
      wl_display_cancel_read(display);
    }
    CheckConnection(display, wl_display_dispatch_pending(display));
  }
}

void EndWithLine(const std::string& text) {
  std::fprintf(stderr, "tovarin: %s\n", text.c_str());
  std::fflush(stderr);
  EndProcess(1);
}

}  // namespace tovarin
