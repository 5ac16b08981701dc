// Colour4: the four-float colour vector that OpenGL's light and material
// calls read through a pointer to element 0 (red, green, blue, alpha).
#pragma once

#include <array>

namespace tovarin {

using Colour4 = std::array<float, 4>;

}  // namespace tovarin
