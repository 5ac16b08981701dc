// The saver's scope for one instance per user on Wayland: the compositor's
// socket, by its path (WAYLAND_DISPLAY as libwayland resolves it: a name
// in XDG_RUNTIME_DIR, or an absolute path), so that two spellings of one
// socket are one scope and two compositors of the user are two. The lock
// itself is the one that every POSIX backend takes.
#pragma once

#include <string>

namespace tovarin {

// The socket's path for WAYLAND_DISPLAY (null: libwayland's "wayland-0")
// and XDG_RUNTIME_DIR, with "." parts and repeated slashes taken out; empty
// where a relative name has no runtime folder to stand in.
std::string WaylandSocketPath(const char* waylandDisplay, const char* runtimeDir);

// The lock's scope text for the socket's path: kept apart from every X
// display's.
std::string WaylandScope(const std::string& socketPath);

}  // namespace tovarin
