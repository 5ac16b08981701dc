// The floor of a start on this X server: the least a program must do to put
// an OpenGL frame on the screen, with bare Xlib and GLX (no SDL, no GLUT, no
// scene). It opens the display, makes a window of the screen's size with a
// double-buffered RGBA visual and a depth buffer, maps it, clears it and
// swaps once, then waits with the focus; any key ends it. The return of its
// one swap is noted the way the other benchmark programs note theirs, into
// the report that TOVARIN_BENCH_REPORT names.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "bench/swap_recorder.h"

namespace {

// Fails the start with a message and exit code 1.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tovarin_bench_bare_glx: %s\n", what);
  std::exit(1);
}

}  // namespace

int main() {
  tovarin::SwapRecorder recorder(std::getenv(tovarin::kBenchReportVariable));
  // The saver's own choice of rasteriser threads, so that all programs draw alike.
  setenv("LP_NUM_THREADS", "0", 0);
  // And the saver's shader disk caches off, as its quiet environment has
  // them: the shaders of the first frame are compiled afresh in each program.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  setenv("__GL_SHADER_DISK_CACHE", "0", 1);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open the display");
  const int screen = DefaultScreen(display);
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                      8,        GLX_DEPTH_SIZE,   16,           None};
  XVisualInfo* visual = glXChooseVisual(display, screen, attributes);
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
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glXSwapBuffers(display, window);
  recorder.RecordSwap();

  for (;;) {
    XNextEvent(display, &event);
    if (event.type == KeyPress) break;
  }
  const bool written = recorder.WriteReport();
  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
  XCloseDisplay(display);
  return written ? 0 : 1;
}
