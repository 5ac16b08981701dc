/*
 * Settles the backend in two steps from strings the caller passes in: ChooseBackend gives a first
 * answer, and AfterAskingTheCompositor may then turn Wayland into X11.
 */
#include "platform/backend_choice.h"

#include <string_view>

namespace tovarin {

Backend ChooseBackend(const char* forced, const char* waylandDisplay, const char* hostWindow,
                      std::string& refusal) {
  refusal.clear();
  if (hostWindow != nullptr) return Backend::X11;
  // An empty value counts as unset and falls through to the Wayland test.
  if (forced != nullptr && *forced != '\0') {
    const std::string_view value(forced);
    if (value == "x11") return Backend::X11;
    if (value == "wayland") return Backend::Wayland;
    refusal = std::string(kBackendVariable) + " is \"" + std::string(value) + "\": it must be x11 or wayland";
    // X11 only fills the return value here; a non-empty refusal is what sets this case apart from
    // a real choice of X11.
    return Backend::X11;
  }
  if (waylandDisplay != nullptr && *waylandDisplay != '\0') return Backend::Wayland;
  return Backend::X11;
}

bool MayHandOverToX11(const char* forced, const char* xDisplay) {
  const bool waylandForced = forced != nullptr && std::string_view(forced) == "wayland";
  return !waylandForced && xDisplay != nullptr && *xDisplay != '\0';
}

Backend AfterAskingTheCompositor(Backend chosen, const char* forced, const char* xDisplay,
                                 CompositorShells shells) {
  if (chosen == Backend::Wayland && shells == CompositorShells::None && MayHandOverToX11(forced, xDisplay)) {
    return Backend::X11;
  }
  return chosen;
}

}  // namespace tovarin
