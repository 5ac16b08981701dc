// Asks the compositor named by WAYLAND_DISPLAY, on a connection of its own
// that is closed again at once, whether it offers a shell that the saver
// can cover its outputs with (wlr-layer-shell or xdg-shell). Nothing is
// shown and nothing is printed: a compositor that cannot be reached, or
// that does not answer within `timeoutMilliseconds`, is Unknown, and the
// Wayland backend then says what is wrong in its own line.
#pragma once

#include "platform/backend_choice.h"

namespace tovarin {

CompositorShells AskCompositorForShells(int timeoutMilliseconds);

}  // namespace tovarin
