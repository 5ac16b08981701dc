// The base of the tests that need a real X display with GLX (the test suite
// runs them on one): without a display they are skipped, not failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"
#include "render/pixel_format_request.h"

namespace tovarin {

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  }
};

// Gives the saver's window the saver's OpenGL surface, as InitGL does: the
// format chosen for its request, and set. A step that fails fails the test.
inline void SetSaverPixelFormat(Platform& platform) {
  const HDC dc = platform.GetDC();
  const PIXELFORMATDESCRIPTOR pfd = SaverPixelFormatRequest();
  const int format = platform.ChoosePixelFormat(dc, pfd);
  ASSERT_NE(format, 0);
  ASSERT_TRUE(platform.SetPixelFormat(dc, format, pfd));
}

}  // namespace tovarin
