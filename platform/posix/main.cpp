// The program for Linux: the backend chosen once (backend_choice.h), then
// Main. A start bound for Wayland where DISPLAY is set too asks the
// compositor first whether it has a shell to cover its outputs with, and
// runs on X11 (the compositor's Xwayland) where it has none.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backend_choice.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/wayland/shell_probe.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_platform.h"
#include "startup/module1.h"

namespace {

// How long the compositor may take to list what it offers before the
// backend is chosen; one that takes longer is left to the Wayland backend.
constexpr int kShellQuestionMilliseconds = 2000;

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
  const char* forced = std::getenv(tovarin::kBackendVariable);
  const char* xDisplay = std::getenv("DISPLAY");
  tovarin::Backend chosen = backend;
  if (backend == tovarin::Backend::Wayland && tovarin::MayHandOverToX11(forced, xDisplay)) {
    // The question's socket is never one of the standard descriptors.
    tovarin::OpenStandardDescriptors();
    chosen = tovarin::AfterAskingTheCompositor(backend, forced, xDisplay,
                                               tovarin::AskCompositorForShells(kShellQuestionMilliseconds));
  }
  if (chosen == tovarin::Backend::Wayland) return Run<tovarin::WaylandPlatform>(argc, argv);
  return Run<tovarin::X11Platform>(argc, argv);
}
