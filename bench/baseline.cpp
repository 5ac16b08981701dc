// The benchmarks' baseline: the smallest program of our own that shows the
// saver's scene as the saver does. Plain SDL2 for the window, the same
// OpenGL and GLU calls and GLUT shapes in the same order, the same state update (from
// tovarin_motion) and the same 50 ms pacing: take a reading, advance, draw
// and swap, take a reading, sleep the rest. No platform layer, no dispatch,
// no previous-instance test, no pointer rule. Any key ends it. Its swaps are
// counted the way the counted saver counts them, into the report that
// TOVARIN_BENCH_REPORT names.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "animation/pacing.h"
#include "animation/random_source.h"
#include "animation/state_update.h"
#include "bench/baseline_scene.h"
#include "bench/swap_recorder.h"
#include "saver/saver_state.h"

namespace {

using tovarin::SaverState;

// Fails the start with a message and exit code 1.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tovarin_bench_baseline: %s: %s\n", what, SDL_GetError());
  _exit(1);
}

// Empties the event queue; a key (or a close) writes the report, releases
// the context and ends the program at once.
void HandleEvents(const tovarin::SwapRecorder& recorder, SDL_GLContext context) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) {
      recorder.WriteReport();
      SDL_GL_MakeCurrent(nullptr, nullptr);
      SDL_GL_DeleteContext(context);
      _exit(0);
    }
  }
}

}  // namespace

int main() {
  tovarin::SwapRecorder recorder(std::getenv(tovarin::kBenchReportVariable));
  // The saver's own choice of rasteriser threads, so that both draw alike;
  // the drivers' shader disk caches stay on, as the saver has them.
  setenv("LP_NUM_THREADS", "0", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) Fail("cannot start SDL's video");
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  SDL_Rect bounds{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) Fail("cannot read the display's size");
  SDL_Window* window =
      SDL_CreateWindow("baseline", bounds.x, bounds.y, bounds.w, bounds.h,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (window == nullptr) Fail("cannot create the window");
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) Fail("cannot create an OpenGL context");
  SDL_ShowCursor(SDL_DISABLE);

  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  tovarin::baseline::SetUpScene(width, height);

  SaverState state;
  tovarin::Pcg32Source random;
  tovarin::StartMotion(state);
  for (;;) {
    HandleEvents(recorder, context);
    const std::uint32_t start = SDL_GetTicks();
    tovarin::AdvancePass(state, random);
    tovarin::baseline::DrawFrame(state);
    SDL_GL_SwapWindow(window);
    recorder.RecordSwap();
    const std::uint32_t end = SDL_GetTicks();
    if (const std::optional<std::uint32_t> rest = tovarin::RestOfFrame(start, end)) {
      HandleEvents(recorder, context);
      SDL_Delay(*rest);
    }
  }
}
