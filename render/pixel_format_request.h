// The surface the saver asks for: a double-buffered RGBA window surface with
// 24 colour bits and a 16-bit depth buffer, every other field zero.
#pragma once

#include "platform/platform.h"

namespace tovarin {

inline PIXELFORMATDESCRIPTOR SaverPixelFormatRequest() {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = 40;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 16;
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}

}  // namespace tovarin
