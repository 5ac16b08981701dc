/*
 * Reduces the compositor's list of globals to one of three answers. The registry listener and the
 * sync callback write into one Answer on the caller's stack, while ReadRegistry runs the event
 * loop until the callback fires, the connection fails or the time runs out.
 */
#include "platform/wayland/shell_probe.h"

#include <poll.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "platform/posix/clock.h"

namespace tovarin {

namespace {

struct Answer {
  bool shell = false;
  bool done = false;
};

void OnGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  const std::string_view kind(interface);
  if (kind == "zwlr_layer_shell_v1" || kind == "xdg_wm_base") static_cast<Answer*>(data)->shell = true;
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnDone(void* data, wl_callback*, std::uint32_t) { static_cast<Answer*>(data)->done = true; }
const wl_callback_listener kDoneListener = {OnDone};

void IgnoreLog(const char* /*format*/, va_list /*arguments*/) {}

// The registry read until the compositor's answer to a sync, or the time
// is up; false where the connection failed or no answer came.
bool ReadRegistry(wl_display* display, Answer& answer, int timeoutMilliseconds) {
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &answer);
  // Requests are handled in order, so the globals sent for the registry request arrive before this
  // callback's done event.
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &kDoneListener, &answer);
  const std::uint32_t start = MonotonicMilliseconds();
  bool failed = false;
  while (!answer.done && !failed) {
    // Non-zero means events are still queued, so they are dispatched before another try. After a
    // zero, each path must read or cancel.
    if (wl_display_prepare_read(display) != 0) {
      failed = wl_display_dispatch_pending(display) < 0;
      continue;
    }
    const std::uint32_t spent = MonotonicMilliseconds() - start;
    if (wl_display_flush(display) < 0 || spent >= static_cast<std::uint32_t>(timeoutMilliseconds)) {
      wl_display_cancel_read(display);
      failed = true;
      continue;
    }
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    // With a timeout of 500 and 120 spent, this waits at most 380 ms. If nothing becomes readable,
    // the loop goes back to the clock check.
    if (poll(&readable, 1, timeoutMilliseconds - static_cast<int>(spent)) > 0) {
      failed = wl_display_read_events(display) < 0;
    } else {
      wl_display_cancel_read(display);
    }
    if (!failed) failed = wl_display_dispatch_pending(display) < 0;
  }
  wl_callback_destroy(sync);
  wl_registry_destroy(registry);
  return answer.done && !failed;
}

}  // namespace

CompositorShells AskCompositorForShells(int timeoutMilliseconds) {
  wl_log_set_handler_client(IgnoreLog);
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return CompositorShells::Unknown;
  Answer answer;
  const bool answered = ReadRegistry(display, answer, timeoutMilliseconds);
  wl_display_disconnect(display);
  // Without the sync's answer the list may be incomplete, so even a shell already seen is not
  // reported.
  if (!answered) return CompositorShells::Unknown;
  return answer.shell ? CompositorShells::Some : CompositorShells::None;
}

}  // namespace tovarin
