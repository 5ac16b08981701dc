// Pixel format and rendering contexts on Wayland: EGL on the compositor's
// connection, with desktop OpenGL (eglBindAPI(EGL_OPENGL_API)).
//
//  - the request as EGL's config attributes: a window surface of desktop
//    OpenGL with the colour and depth bits asked for; an opaque config (no
//    alpha bits), since the compositor would blend a surface with alpha
//    over the desktop; among those, EGL's own order (the depth closest to
//    the request first); the format's number is the config's id
//  - no EGL, no desktop OpenGL, no config or no context that EGL can make:
//    no format (0)
//  - the drawing surface: a wl_egl_window of the output's size in buffer
//    pixels, resized with it, made again on another output's surface when
//    the drawing output goes away
//  - swaps never wait (eglSwapInterval(0)): a hidden or powered-off output
//    never holds a pass, so a key always ends the saver
#pragma once

#include <EGL/egl.h>

#include <cstdint>

#include "platform/platform.h"

struct wl_display;
struct wl_surface;
struct wl_egl_window;

namespace tovarin {

class EglSurfaces {
 public:
  EglSurfaces() = default;
  ~EglSurfaces();
  EglSurfaces(const EglSurfaces&) = delete;
  EglSurfaces& operator=(const EglSurfaces&) = delete;

  // EGL on the connection, desktop OpenGL bound, the closest opaque config
  // for the request, and a context probed on it; the config's id, or 0.
  int Choose(wl_display* display, const PIXELFORMATDESCRIPTOR& pfd);
  // The context that Choose made, once, then new ones; null on failure.
  EGLContext NewContext();
  void DeleteContext(EGLContext context);

  // The drawing surface on `surface`, `width` by `height` buffer pixels.
  bool Attach(wl_surface* surface, int width, int height);
  void Resize(int width, int height);
  // The drawing surface let go (its wl_surface is going); the current
  // context stays current with no surface.
  void Detach();
  bool Attached() const { return surface_ != EGL_NO_SURFACE; }

  // Binds the context to the drawing surface (null: none current); the
  // first binding sets swaps that never wait.
  bool MakeCurrent(EGLContext context);
  // The context bound now, to bind again on another surface.
  EGLContext Current() const { return current_; }
  bool Swap();

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext spare_ = EGL_NO_CONTEXT;
  EGLContext current_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
  wl_egl_window* window_ = nullptr;
  bool intervalSet_ = false;
};

}  // namespace tovarin
