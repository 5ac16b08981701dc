// The program for Linux: the backend chosen once (backend_choice.h), then
// Main.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backend_choice.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_platform.h"
#include "startup/module1.h"

namespace {

template <class Backend>
int Run(int argc, char** argv) {
  Backend platform(argc, argv);
  tovarin::Main(platform);
  return platform.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
  std::string refusal;
  const tovarin::Backend backend =
      tovarin::ChooseBackend(std::getenv(tovarin::kBackendVariable), std::getenv("WAYLAND_DISPLAY"),
                             std::getenv("XSCREENSAVER_WINDOW"), refusal);
  if (!refusal.empty()) {
    tovarin::OpenStandardDescriptors();
    std::fprintf(stderr, "tovarin: %s\n", refusal.c_str());
    return 1;
  }
  if (backend == tovarin::Backend::Wayland) return Run<tovarin::WaylandPlatform>(argc, argv);
  return Run<tovarin::X11Platform>(argc, argv);
}
