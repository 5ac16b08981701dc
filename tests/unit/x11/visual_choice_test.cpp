// The rule that picks the visual that is the saver's pixel-format request
// itself, over a table of visuals as a server lists them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/context.h"
#include "render/pixel_format_request.h"

namespace tovarin {
namespace {

// A double-buffered true-colour RGBA visual of 8 bits a channel with the
// given depth buffer and nothing else: the saver's request where depth is 16.
VisualConfig Plain(std::uint32_t id, int depth) {
  VisualConfig v;
  v.visualId = id;
  v.trueColour = v.openGl = v.rgba = v.doubleBuffer = true;
  v.red = v.green = v.blue = 8;
  v.depth = depth;
  return v;
}

// A plain 16-bit visual with one thing changed.
template <typename Change>
VisualConfig Unlike(std::uint32_t id, Change change) {
  VisualConfig v = Plain(id, 16);
  change(v);
  return v;
}

TEST(ExactVisual, TheRequestItselfInTheServersOrder) {
  const PIXELFORMATDESCRIPTOR request = SaverPixelFormatRequest();
  struct Case {
    const char* what;
    std::vector<VisualConfig> visuals;
    std::optional<std::uint32_t> chosen;
  };
  const Case cases[] = {
      {"deeper buffers listed first", {Plain(0x21, 24), Plain(0x30, 32), Plain(0x391, 16)}, 0x391},
      {"the first of two", {Plain(0x391, 16), Plain(0x393, 16)}, 0x391},
      {"no alpha before alpha",
       {Unlike(0x391, [](VisualConfig& v) { v.alpha = 8; }), Plain(0x3bd, 16), Plain(0x3bf, 16)},
       0x3bd},
      {"alpha where every one has it",
       {Plain(0x21, 24), Unlike(0x391, [](VisualConfig& v) { v.alpha = 8; }),
        Unlike(0x393, [](VisualConfig& v) { v.alpha = 8; })},
       0x391},
      {"none with 16 bits", {Plain(0x21, 24), Plain(0x30, 32)}, std::nullopt},
      {"no visuals", {}, std::nullopt},
      {"a stencil buffer", {Unlike(1, [](VisualConfig& v) { v.stencil = 8; }), Plain(2, 16)}, 2},
      {"an accumulation buffer", {Unlike(1, [](VisualConfig& v) { v.accumulation = 64; }), Plain(2, 16)}, 2},
      {"multisampled", {Unlike(1, [](VisualConfig& v) { v.sampleBuffers = 1; }), Plain(2, 16)}, 2},
      {"auxiliary buffers", {Unlike(1, [](VisualConfig& v) { v.auxBuffers = 2; }), Plain(2, 16)}, 2},
      {"stereo", {Unlike(1, [](VisualConfig& v) { v.stereo = true; }), Plain(2, 16)}, 2},
      {"an overlay plane", {Unlike(1, [](VisualConfig& v) { v.level = 1; }), Plain(2, 16)}, 2},
      {"single-buffered", {Unlike(1, [](VisualConfig& v) { v.doubleBuffer = false; }), Plain(2, 16)}, 2},
      {"colour-index", {Unlike(1, [](VisualConfig& v) { v.rgba = false; }), Plain(2, 16)}, 2},
      {"not true colour", {Unlike(1, [](VisualConfig& v) { v.trueColour = false; }), Plain(2, 16)}, 2},
      {"no OpenGL", {Unlike(1, [](VisualConfig& v) { v.openGl = false; }), Plain(2, 16)}, 2},
      {"10 bits a channel",
       {Unlike(1, [](VisualConfig& v) { v.red = v.green = v.blue = 10; }), Plain(2, 16)},
       2},
      {"one channel short", {Unlike(1, [](VisualConfig& v) { v.blue = 5; })}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ExactVisual(c.visuals, request), c.chosen) << c.what;
}

// The request's own fields choose: a single-buffered one takes a
// single-buffered visual, another depth its own; a colour-index request, or
// colour bits that do not split into three channels, have none.
TEST(ExactVisual, TheRequestsFieldsChoose) {
  const std::vector<VisualConfig> visuals = {Plain(1, 16), Plain(2, 24),
                                             Unlike(3, [](VisualConfig& v) { v.doubleBuffer = false; })};
  PIXELFORMATDESCRIPTOR request = SaverPixelFormatRequest();
  EXPECT_EQ(ExactVisual(visuals, request), 1u);
  request.cDepthBits = 24;
  EXPECT_EQ(ExactVisual(visuals, request), 2u);
  request = SaverPixelFormatRequest();
  request.dwFlags &= ~static_cast<std::uint32_t>(PFD_DOUBLEBUFFER);
  EXPECT_EQ(ExactVisual(visuals, request), 3u);
  request = SaverPixelFormatRequest();
  request.iPixelType = 1;  // PFD_TYPE_COLORINDEX
  EXPECT_EQ(ExactVisual(visuals, request), std::nullopt);
  request = SaverPixelFormatRequest();
  request.cColorBits = 16;
  EXPECT_EQ(ExactVisual(visuals, request), std::nullopt);
}

}  // namespace
}  // namespace tovarin
