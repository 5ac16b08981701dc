// The floor of a start on a Wayland compositor: the least a program must do
// to put an OpenGL frame on an output there, with bare wayland-client,
// wayland-egl and EGL (desktop OpenGL, no SDL, no GLUT, no scene). It binds
// the compositor, the layer shell and the seat, puts one layer surface on the
// overlay layer of the compositor's current output, anchored to its four
// edges over the panels and with the keyboard, waits for its size, makes a
// context of the saver's configuration (8 bits a colour channel, no alpha, a
// 16-bit depth buffer) with no swap interval, clears and swaps once, then
// waits; any key ends it. The return of its one swap is noted the way the
// other benchmark programs note theirs, into the report that
// TOVARIN_BENCH_REPORT names.
//
// Built with TOVARIN_BARE_WAYLAND_SCENE (tovarin_bench_bare_wayland_scene),
// the same surface and context draw the saver's scene instead, with the
// baseline's copy of it (bench/baseline_scene.cpp), its state update and its
// 50 ms pacing: the floor of the saver's CPU a frame on Wayland, GLUT's
// shapes drawn by the saver's own code as the saver draws them.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/swap_recorder.h"
#include "platform/wayland/wlr-layer-shell-client.h"

#if TOVARIN_BARE_WAYLAND_SCENE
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
  std::fprintf(stderr, "tovarin_bench_bare_wayland: %s\n", what);
  std::exit(1);
}

// What the compositor has told the program so far.
struct Client {
  wl_compositor* compositor = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  int width = 0;
  int height = 0;
  bool configured = false;
  bool closed = false;
  bool keyPressed = false;
};

Client& Of(void* data) { return *static_cast<Client*>(data); }

void OnKeymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); }
void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED) Of(data).keyPressed = true;
}
void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeatInfo};

void OnCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  Client& client = Of(data);
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && client.keyboard == nullptr) {
    client.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(client.keyboard, &kKeyboardListener, data);
  }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  Client& client = Of(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && client.compositor == nullptr) {
    client.compositor = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, std::min<std::uint32_t>(version, 4)));
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
             client.layerShell == nullptr) {
    client.layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
        registry, name, &zwlr_layer_shell_v1_interface, std::min<std::uint32_t>(version, 4)));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && client.seat == nullptr) {
    client.seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
    wl_seat_add_listener(client.seat, &kSeatListener, data);
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                 std::uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  Client& client = Of(data);
  client.width = static_cast<int>(width);
  client.height = static_cast<int>(height);
  client.configured = true;
}
void OnClosed(void* data, zwlr_layer_surface_v1*) { Of(data).closed = true; }
const zwlr_layer_surface_v1_listener kLayerListener = {OnConfigure, OnClosed};

// The saver's configuration: a window surface for desktop OpenGL with 8 bits
// a colour channel and a 16-bit depth buffer, the first one without alpha.
EGLConfig ChooseConfig(EGLDisplay display) {
  const std::array<EGLint, 13> attributes = {EGL_SURFACE_TYPE,
                                             EGL_WINDOW_BIT,
                                             EGL_RENDERABLE_TYPE,
                                             EGL_OPENGL_BIT,
                                             EGL_RED_SIZE,
                                             8,
                                             EGL_GREEN_SIZE,
                                             8,
                                             EGL_BLUE_SIZE,
                                             8,
                                             EGL_DEPTH_SIZE,
                                             16,
                                             EGL_NONE};
  std::array<EGLConfig, 64> configs{};
  EGLint count = 0;
  if (eglChooseConfig(display, attributes.data(), configs.data(), static_cast<EGLint>(configs.size()),
                      &count) != EGL_TRUE) {
    return nullptr;
  }
  for (EGLint i = 0; i < count; ++i) {
    EGLint alpha = 0;
    eglGetConfigAttrib(display, configs[static_cast<std::size_t>(i)], EGL_ALPHA_SIZE, &alpha);
    if (alpha == 0) return configs[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

#if TOVARIN_BARE_WAYLAND_SCENE
// Handles what has come from the compositor without waiting for more.
void PumpEvents(wl_display* display) {
  while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
  wl_display_flush(display);
  pollfd ready = {wl_display_get_fd(display), POLLIN, 0};
  if (poll(&ready, 1, 0) > 0) {
    wl_display_read_events(display);
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) Fail("the compositor's connection failed");
}

// Milliseconds of the monotonic clock, as a 32-bit count like the saver's timer.
std::uint32_t Milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}
#endif

}  // namespace

int main() {
  tovarin::SwapRecorder recorder(std::getenv(tovarin::kBenchReportVariable));
  // The saver's own choice of rasteriser threads, so that all programs draw
  // alike; the drivers' shader disk caches stay on, as the saver has them.
  setenv("LP_NUM_THREADS", "0", 0);
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) Fail("cannot connect to the Wayland compositor");
  Client client;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &client);
  if (wl_display_roundtrip(display) < 0) Fail("the compositor's connection failed");
  if (client.compositor == nullptr || client.layerShell == nullptr)
    Fail("the compositor offers no layer shell");

  wl_surface* surface = wl_compositor_create_surface(client.compositor);
  zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
      client.layerShell, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tovarin-bench");
  zwlr_layer_surface_v1_add_listener(layer, &kLayerListener, &client);
  zwlr_layer_surface_v1_set_size(layer, 0, 0);
  zwlr_layer_surface_v1_set_anchor(
      layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer,
                                                   ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  wl_surface_commit(surface);
  while (!client.configured && !client.closed) {
    if (wl_display_dispatch(display) < 0) Fail("the compositor's connection failed");
  }
  if (client.closed || client.width <= 0 || client.height <= 0)
    Fail("the compositor gave the surface no size");

  EGLDisplay egl = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
  if (egl == EGL_NO_DISPLAY || eglInitialize(egl, nullptr, nullptr) != EGL_TRUE)
    Fail("no EGL on this display");
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) Fail("EGL offers no desktop OpenGL");
  const EGLConfig config = ChooseConfig(egl);
  if (config == nullptr) Fail("no EGL configuration of 8 bits a channel with a 16-bit depth buffer");
  const EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) Fail("cannot create an OpenGL context");
  wl_egl_window* window = wl_egl_window_create(surface, client.width, client.height);
  if (window == nullptr) Fail("cannot make the EGL window");
  const EGLSurface drawable = eglCreatePlatformWindowSurface(egl, config, window, nullptr);
  if (drawable == EGL_NO_SURFACE) Fail("cannot make the EGL surface");
  if (eglMakeCurrent(egl, drawable, drawable, context) != EGL_TRUE) Fail("cannot make the context current");
  // A swap never waits for the compositor, as the saver's do not.
  eglSwapInterval(egl, 0);

#if TOVARIN_BARE_WAYLAND_SCENE
  tovarin::baseline::SetUpScene(client.width, client.height);
  tovarin::SaverState state;
  tovarin::Pcg32Source random;
  tovarin::StartMotion(state);
  while (!client.keyPressed && !client.closed) {
    const std::uint32_t start = Milliseconds();
    tovarin::AdvancePass(state, random);
    tovarin::baseline::DrawFrame(state);
    eglSwapBuffers(egl, drawable);
    recorder.RecordSwap();
    PumpEvents(display);
    if (const std::optional<std::uint32_t> rest = tovarin::RestOfFrame(start, Milliseconds())) {
      if (client.keyPressed) break;
      usleep(*rest * 1000u);
    }
  }
#else
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  eglSwapBuffers(egl, drawable);
  recorder.RecordSwap();
  while (!client.keyPressed && !client.closed) {
    if (wl_display_dispatch(display) < 0) Fail("the compositor's connection failed");
  }
#endif
  const bool written = recorder.WriteReport();
  eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(egl, drawable);
  eglDestroyContext(egl, context);
  eglTerminate(egl);
  wl_egl_window_destroy(window);
  zwlr_layer_surface_v1_destroy(layer);
  wl_surface_destroy(surface);
  if (client.keyboard != nullptr) wl_keyboard_destroy(client.keyboard);
  if (client.seat != nullptr) wl_seat_destroy(client.seat);
  wl_compositor_destroy(client.compositor);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return written ? 0 : 1;
}
