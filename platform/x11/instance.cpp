#include "platform/x11/instance.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/x11/host_window.h"

namespace tovarin {

namespace {

// The text with ASCII capitals made small: host names know no case.
std::string Lowercase(std::string_view text) {
  std::string small(text);
  for (char& c : small) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return small;
}

// The server that the connection library reaches with these parts of a
// display name: the local socket of display `number`, or a TCP port of
// `host`; nothing when the library would connect to nothing.
std::optional<std::string> ServerScope(std::optional<std::string_view> protocol, std::string_view host,
                                       int number) {
  // Appended rather than concatenated: GCC 12 at -O3 sees an overlapping copy
  // in `":" + std::to_string(...)` that cannot happen.
  std::string display = ":";
  display += std::to_string(number);
  const bool local = host.empty() || host == "unix" || protocol == "unix";
  if (local) {
    if (protocol && *protocol != "unix") return std::nullopt;
    return display;
  }
  if (protocol && *protocol != "tcp" && *protocol != "inet" && *protocol != "inet6") return std::nullopt;
  return Lowercase(host) + display;
}

}  // namespace

// [protocol/][host]:number[.screen], read by the X library's own parser so
// that the number is the one it connects to.
std::string DisplayScope(std::string_view display) {
  std::string text(display);  // not const: returned, it moves
  // An empty name would make the parser read DISPLAY; one with a NUL in it
  // is not what the library would be given.
  if (text.empty() || text.find('\0') != std::string::npos) return text;
  char* host = nullptr;
  int number = 0;
  int screen = 0;
  if (xcb_parse_display(text.c_str(), &host, &number, &screen) == 0) return text;
  const std::string hostName = host != nullptr ? host : "";
  std::free(host);
  const std::size_t slash = text.rfind('/');
  std::optional<std::string_view> protocol;
  if (slash != std::string::npos) protocol = std::string_view(text).substr(0, slash);
  return ServerScope(protocol, hostName, number).value_or(text);
}

// "<display scope>", or "<display scope> window 0x2a" under a host.
std::string InstanceScope(std::string_view display, std::optional<std::string_view> hostWindow) {
  std::string scope = DisplayScope(display);
  if (!hostWindow) return scope;
  if (const std::optional<std::uint32_t> id = ParseHostWindowId(*hostWindow)) {
    char text[32];
    std::snprintf(text, sizeof text, " window 0x%x", static_cast<unsigned>(*id));
    return scope + text;
  }
  return scope + " window text " + std::string(*hostWindow);
}

}  // namespace tovarin
