// The SDL hints that the saver's behaviour rests on.
#pragma once

namespace tovarin {

// Sets an SDL hint with override priority: SDL's environment variable of
// the same name (SDL_VIDEO_ALLOW_SCREENSAVER=0, say) cannot change it.
void SetSaverHint(const char* name, const char* value);

}  // namespace tovarin
