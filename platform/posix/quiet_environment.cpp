#include "platform/posix/quiet_environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tovarin {

namespace {

// The families of variables that the OpenGL stack reads for debugging,
// tracing, dumping and logging: freeglut's own, Mesa's, Gallium's and its
// drivers' (llvmpipe, softpipe), and the shader compilers'.
constexpr std::string_view kWritingPrefixes[] = {
    "GLUT_", "MESA_", "GALLIUM_", "GALLIVM_", "LP_", "SOFTPIPE_", "LIBGL_", "NIR_", "TGSI_", "ST_DEBUG",
};

}  // namespace

// A name of one of the families, unless it is one of the kept ones.
bool IsWritingVariable(std::string_view name) {
  const auto kept = [name](const auto& list) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
  };
  if (kept(kKeptDriverVariables) || kept(kKeptShaderCacheVariables)) return false;
  return std::any_of(std::begin(kWritingPrefixes), std::end(kWritingPrefixes),
                     [name](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; });
}

// The names are collected first: unsetenv changes the list being read.
void QuietEnvironment() {
  std::vector<std::string> doomed;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view pair(*entry);
    const std::string_view name = pair.substr(0, pair.find('='));
    if (IsWritingVariable(name)) doomed.emplace_back(name);
  }
  for (const std::string& name : doomed) unsetenv(name.c_str());
  // A relative folder is no setting, as the XDG rules say: the libraries
  // would take it from the current folder (Mesa its shader cache).
  for (const char* folder : kAbsoluteOnlyVariables) {
    const char* value = std::getenv(folder);
    if (value != nullptr && *value != '/') unsetenv(folder);
  }
  // A bus address that no one can serve: /dev/null is no socket, so the
  // connection is refused at once. (An empty or missing address would have
  // libdbus start a bus of its own, and other transports can run programs.)
  setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1);
  // Where standard error is open, standard output becomes a copy of it.
  std::fflush(stdout);
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    // No standard error either: standard output stays as the parent left it.
  }
}

}  // namespace tovarin
