/*
 * Plain arithmetic on output layouts: which output to draw on, where a pointer position falls on
 * it, and how many buffer pixels a logical length takes.
 */
#include "platform/wayland/screen_layout.h"

#include <limits>

namespace tovarin {

// Stays with the present output while it is ready, so drawing does not jump; otherwise the first
// ready one is taken.
std::optional<std::size_t> DrawingOutput(const std::vector<OutputLayout>& outputs,
                                         std::optional<std::uint32_t> drawingNow) {
  if (drawingNow) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (outputs[i].name == *drawingNow && outputs[i].ready) return i;
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].ready) return i;
  }
  return std::nullopt;
}

PointerPlace PlaceOnDrawing(const OutputLayout& under, const OutputLayout& drawing, double surfaceX,
                            double surfaceY) {
  // In double: the positions are ints, so the differences are exact.
  const double dx = static_cast<double>(under.x) - static_cast<double>(drawing.x);
  const double dy = static_cast<double>(under.y) - static_cast<double>(drawing.y);
  // With the surface's output at x 1920 and the drawing one at 0, surface x 10 becomes 1930; the
  // other way round it is -1910.
  return PointerPlace{surfaceX + dx, surfaceY + dy};
}

// 1920 at scale 2 gives 3840. A scale below 1 counts as 1, and a product too large for int is
// capped.
int BufferPixels(int logical, int scale) {
  if (logical <= 0) return 0;
  const long long pixels = static_cast<long long>(logical) * (scale < 1 ? 1 : scale);
  return pixels > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                  : static_cast<int>(pixels);
}

}  // namespace tovarin
