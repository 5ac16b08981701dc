#include "platform/wayland/errors.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
  if (error == EPROTO) code = wl_display_get_protocol_error(display, &interface, &id);
  EndWithLine(ConnectionFaultLine(interface != nullptr ? interface->name : nullptr, id, code,
                                  error == EPROTO ? 0 : error));
}

int CheckConnection(wl_display* display, int result) {
  if (result < 0 && errno != EAGAIN) EndOnConnectionFault(display);
  return result;
}

void EndWithLine(const std::string& text) {
  std::fprintf(stderr, "tovarin: %s\n", text.c_str());
  std::fflush(stderr);
  EndProcess(1);
}

}  // namespace tovarin
