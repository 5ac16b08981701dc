#include "platform/sdl/sdl_hints.h"

#include <SDL.h>

namespace tovarin {

// A hint set at a lower priority gives way to the environment.
void SetSaverHint(const char* name, const char* value) {
  SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
}

}  // namespace tovarin
