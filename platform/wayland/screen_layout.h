// The outputs of a Wayland desktop as the saver sees them: where each lies
// in the compositor's logical space (xdg-output, else wl_output's
// geometry), its logical size and its scale; which one the model is drawn
// on; and where a pointer position on any output's surface lies in the
// drawing surface's coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tovarin {

// One output, as its wl_output and xdg-output events describe it.
struct OutputLayout {
  std::uint32_t name = 0;  // the output's global name in the registry
  int x = 0;               // logical position of its top left corner
  int y = 0;
  int width = 0;       // logical size (the mode divided by the scale
  int height = 0;      // where no xdg-output tells it)
  int scale = 1;       // buffer scale, 1 and up
  bool ready = false;  // its first description is complete (done)
};

// The output that draws the model: the one that draws now while it is still
// there and ready, else the first ready one in the compositor's order (the
// order in which the registry announced them); none when no output is ready.
std::optional<std::size_t> DrawingOutput(const std::vector<OutputLayout>& outputs,
                                         std::optional<std::uint32_t> drawingNow);

// A pointer position on the surface of output `under`, in surface-local
// logical coordinates, moved into the coordinates of the drawing output's
// surface through the two outputs' logical positions.
struct PointerPlace {
  double x = 0;
  double y = 0;
};
PointerPlace PlaceOnDrawing(const OutputLayout& under, const OutputLayout& drawing, double surfaceX,
                            double surfaceY);

// A logical length in buffer pixels at the output's scale (a scale below 1
// counts as 1); 0 for a length that is not positive, and no overflow.
int BufferPixels(int logical, int scale);

}  // namespace tovarin
