#include "tests/support/gl_fixture.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdlib>
#include <stdexcept>

namespace tovarin {

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The one window of the test process, made on first use and kept until the
// process ends.
SDL_Window* TestWindow() {
  static SDL_Window* window = [] {
    // Drawn as the saver draws: llvmpipe on the calling thread, with no
    // rasteriser threads, unless the one who runs the tests chose otherwise.
    // Rasteriser threads still alive at the end would also meet the
    // sanitizer build's leak check, whose stop of every thread does not
    // survive them on a machine of two cores.
    setenv("LP_NUM_THREADS", "0", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return static_cast<SDL_Window*>(nullptr);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    return SDL_CreateWindow("render test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
                            SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  }();
  return window;
}

}  // namespace

// Out-of-frame pixels are a fault of the test, reported as an exception.
std::array<int, 3> Frame::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("pixel outside the frame");
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {rgba.at(i), rgba.at(i + 1), rgba.at(i + 2)};
}

// The back buffer, read tightly packed as bytes.
Frame ReadBackBuffer() {
  Frame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.rgba.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
  return frame;
}

void GlContextTest::SetUp() {
  SDL_Window* window = TestWindow();
  ASSERT_NE(window, nullptr) << "no test window: " << SDL_GetError();
  context_ = SDL_GL_CreateContext(window);
  ASSERT_NE(context_, nullptr) << "no OpenGL context: " << SDL_GetError();
  ASSERT_EQ(SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_)), 0) << SDL_GetError();
  SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
  ASSERT_EQ(drawableWidth, kWidth);
  ASSERT_EQ(drawableHeight, kHeight);
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  ASSERT_GE(depthBits, 16);
  fake.width = static_cast<float>(kWidth);
  fake.height = static_cast<float>(kHeight);
}

void GlContextTest::TearDown() {
  if (context_ != nullptr) {
    SDL_GL_MakeCurrent(TestWindow(), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
  }
}

// The read happens inside the fake's record of the swap.
void CaptureAtSwap(FakePlatform& fake, Frame& frame) {
  fake.onCall = [&frame](const std::string& call) {
    if (call.rfind("SwapBuffers", 0) == 0) frame = ReadBackBuffer();
  };
}

}  // namespace tovarin
