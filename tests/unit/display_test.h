// The base of the tests that need a real X display with GLX (the test suite
// runs them on one): without a display they are skipped, not failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovarin {

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  }
};

}  // namespace tovarin
