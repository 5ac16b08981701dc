// The floor of a start on this X server: the least a program must do to put
// an OpenGL frame on the screen, with bare Xlib and GLX (no SDL, no GLUT, no
// scene). It opens the display, makes a window of the screen's size on the
// visual the saver takes (below), maps it, clears it and swaps once, then
// waits with the focus; any key ends it. The return of its
// one swap is noted the way the other benchmark programs note theirs, into
// the report that TOVARIN_BENCH_REPORT names.
//
// Built with TOVARIN_BARE_GLX_SCENE (tovarin_bench_bare_glx_scene), the same
// window and context draw the saver's scene instead, with the baseline's
// copy of it (bench/baseline_scene.cpp), its state update and its 50 ms
// pacing: the least a program needs to show the saver's frames, beside
// which the saver's memory and CPU are measured.
//
// The visual is the saver's: the first of the screen's true-colour visuals
// that matches the saver's pixel-format request exactly (RGBA,
// double-buffered, 8 bits a colour channel, a 16-bit depth buffer, and no
// alpha, stencil, accumulation, auxiliary or multisample buffer; the first
// with alpha where every other one has it), else GLX's choice for at least
// those sizes. With TOVARIN_BENCH_DEEPEST_DEPTH=1 it is GLX's
// choice always, which lists the deepest depth buffer first: the visual the
// saver took before it asked for an exact match.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench/swap_recorder.h"

#if TOVARIN_BARE_GLX_SCENE
#include <cstdint>
#include <optional>

#include "animation/pacing.h"
#include "animation/random_source.h"
#include "animation/state_update.h"
#include "bench/baseline_scene.h"
#include "saver/saver_state.h"
#endif

namespace {

// Fails the start with a message and exit code 1.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tovarin_bench_bare_glx: %s\n", what);
  std::exit(1);
}

// One attribute of a visual's OpenGL configuration, -1 where GLX has none.
int Attribute(Display* display, XVisualInfo* visual, int attribute) {
  int value = 0;
  return glXGetConfig(display, visual, attribute, &value) == 0 ? value : -1;
}

// The saver's visual where the screen has one that matches its request
// exactly, to be freed with XFree; null where it has none.
XVisualInfo* ExactVisual(Display* display, int screen) {
  XVisualInfo wanted{};
  wanted.screen = screen;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
  VisualID exact = 0;
  VisualID withAlpha = 0;
  for (int i = 0; i < count && exact == 0; ++i) {
    XVisualInfo* v = &visuals[i];
    const int want[][2] = {
        {GLX_USE_GL, 1},           {GLX_RGBA, 1},
        {GLX_DOUBLEBUFFER, 1},     {GLX_LEVEL, 0},
        {GLX_STEREO, 0},           {GLX_RED_SIZE, 8},
        {GLX_GREEN_SIZE, 8},       {GLX_BLUE_SIZE, 8},
        {GLX_DEPTH_SIZE, 16},      {GLX_STENCIL_SIZE, 0},
        {GLX_AUX_BUFFERS, 0},      {GLX_ACCUM_RED_SIZE, 0},
        {GLX_ACCUM_GREEN_SIZE, 0}, {GLX_ACCUM_BLUE_SIZE, 0},
        {GLX_ACCUM_ALPHA_SIZE, 0}, {GLX_SAMPLE_BUFFERS, 0},
    };
    bool matches = true;
    for (const auto& [attribute, value] : want)
      matches = matches && Attribute(display, v, attribute) == value;
    if (!matches) continue;
    if (Attribute(display, v, GLX_ALPHA_SIZE) == 0) {
      exact = v->visualid;
    } else if (withAlpha == 0) {
      withAlpha = v->visualid;
    }
  }
  if (visuals != nullptr) XFree(visuals);
  XVisualInfo byId{};
  byId.visualid = exact != 0 ? exact : withAlpha;
  if (byId.visualid == 0) return nullptr;
  int one = 0;
  return XGetVisualInfo(display, VisualIDMask, &byId, &one);
}

#if TOVARIN_BARE_GLX_SCENE
// Milliseconds of the monotonic clock, as a 32-bit count like the saver's timer.
std::uint32_t Milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

// True when a key has come to the window since the last look.
bool KeyPressed(Display* display, Window window) {
  XEvent event;
  return XCheckWindowEvent(display, window, KeyPressMask, &event) != 0;
}
#endif

}  // namespace

int main() {
  tovarin::SwapRecorder recorder(std::getenv(tovarin::kBenchReportVariable));
  // The saver's own choice of rasteriser threads, so that all programs draw
  // alike; the drivers' shader disk caches stay on, as the saver has them.
  setenv("LP_NUM_THREADS", "0", 0);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open the display");
  const int screen = DefaultScreen(display);
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                      8,        GLX_DEPTH_SIZE,   16,           None};
  const char* deepest = std::getenv("TOVARIN_BENCH_DEEPEST_DEPTH");
  XVisualInfo* visual = deepest != nullptr && deepest[0] == '1' ? nullptr : ExactVisual(display, screen);
  if (visual == nullptr) visual = glXChooseVisual(display, screen, attributes);
  if (visual == nullptr) Fail("no double-buffered RGBA visual with a depth buffer");

  const Window root = RootWindow(display, screen);
  XSetWindowAttributes settings{};
  settings.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  settings.border_pixel = 0;
  settings.event_mask = StructureNotifyMask | KeyPressMask;
  const Window window =
      XCreateWindow(display, root, 0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                    static_cast<unsigned>(DisplayHeight(display, screen)), 0, visual->depth, InputOutput,
                    visual->visual, CWColormap | CWBorderPixel | CWEventMask, &settings);
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  if (context == nullptr) Fail("cannot create an OpenGL context");
  XFree(visual);

  XMapWindow(display, window);
  XEvent event;
  do {
    XWindowEvent(display, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  // The keys come to this window, whichever had the focus before (a program
  // that ended may have left it on none).
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  if (!glXMakeCurrent(display, window, context)) Fail("cannot make the context current");
#if TOVARIN_BARE_GLX_SCENE
  tovarin::baseline::SetUpScene(DisplayWidth(display, screen), DisplayHeight(display, screen));
  tovarin::SaverState state;
  tovarin::Pcg32Source random;
  tovarin::StartMotion(state);
  while (!KeyPressed(display, window)) {
    const std::uint32_t start = Milliseconds();
    tovarin::AdvancePass(state, random);
    tovarin::baseline::DrawFrame(state);
    glXSwapBuffers(display, window);
    recorder.RecordSwap();
    if (const std::optional<std::uint32_t> rest = tovarin::RestOfFrame(start, Milliseconds())) {
      if (KeyPressed(display, window)) break;
      usleep(*rest * 1000u);
    }
  }
#else
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glXSwapBuffers(display, window);
  recorder.RecordSwap();

  for (;;) {
    XNextEvent(display, &event);
    if (event.type == KeyPress) break;
  }
#endif
  const bool written = recorder.WriteReport();
  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
  XCloseDisplay(display);
  return written ? 0 : 1;
}
