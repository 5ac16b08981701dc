/*
 * Works out the path of the compositor's socket from the two environment values and turns it into
 * the text that names the lock's scope. Paths are compared as text only; the file system is not
 * asked.
 */
#include "platform/wayland/instance.h"

#include <string_view>
#include <vector>

namespace tovarin {

namespace {

// "a//b/./c" is "a/b/c"; ".." parts stay, since a symbolic link may stand
// before one.
std::string Tidy(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound includes the size itself, so a trailing slash yields one last empty part, which is
  // dropped: "/run//user/" becomes "/run/user".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  std::string tidy;
  for (const std::string_view part : parts) {
    tidy += '/';
    tidy += part;
  }
  return tidy;
}

}  // namespace

std::string WaylandSocketPath(const char* waylandDisplay, const char* runtimeDir) {
  const std::string_view name =
      waylandDisplay != nullptr && *waylandDisplay != '\0' ? waylandDisplay : "wayland-0";
  // An unset or empty name was replaced above, so front() has a character to read.
  if (name.front() == '/') return Tidy(name);
  if (runtimeDir == nullptr || runtimeDir[0] != '/') return {};
  std::string path(runtimeDir);
  path += '/';
  path += name;
  return Tidy(path);
}

std::string WaylandScope(const std::string& socketPath) { return "wayland:" + socketPath; }

}  // namespace tovarin
