/*
 * Picks one EGL config for desktop OpenGL on a Wayland connection, and manages the contexts and
 * the single window surface made from it. Choose comes first: it sets config_ only once a context
 * has been made on it, and NewContext and Attach refuse while it is null. Contexts and the surface
 * have separate lives, so Detach and a later Attach can change the surface under a context, which
 * must then be bound again with MakeCurrent.
 */
#include "platform/wayland/context.h"

#include <EGL/eglext.h>
#include <wayland-egl.h>

#include <array>

namespace tovarin {

EglSurfaces::~EglSurfaces() {
  if (display_ == EGL_NO_DISPLAY) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (spare_ != EGL_NO_CONTEXT) eglDestroyContext(display_, spare_);
  Detach();
}

int EglSurfaces::Choose(wl_display* display, const PIXELFORMATDESCRIPTOR& pfd) {
  if (config_ != nullptr) {
    EGLint id = 0;
    eglGetConfigAttrib(display_, config_, EGL_CONFIG_ID, &id);
    return id;
  }
  display_ = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
  if (display_ == EGL_NO_DISPLAY) return 0;
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(display_, &major, &minor) != EGL_TRUE) {
    display_ = EGL_NO_DISPLAY;
    return 0;
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return 0;
  // The colour bits shared out over red, green and blue (24: 8 each).
  const EGLint channel = pfd.cColorBits >= 24 ? 8 : (pfd.cColorBits >= 15 ? 5 : 1);
  // EGL takes the sizes as minimums, so a 16-bit request asks for at least 5 bits a channel. The
  // list ends at the first EGL_NONE; the other two only fill the array.
  const std::array<EGLint, 15> attributes = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                                             EGL_OPENGL_BIT,   EGL_RED_SIZE,   channel,
                                             EGL_GREEN_SIZE,   channel,        EGL_BLUE_SIZE,
                                             channel,          EGL_DEPTH_SIZE, pfd.cDepthBits,
                                             EGL_NONE,         EGL_NONE,       EGL_NONE};
  std::array<EGLConfig, 64> configs{};
  EGLint count = 0;
  if (eglChooseConfig(display_, attributes.data(), configs.data(), static_cast<EGLint>(configs.size()),
                      &count) != EGL_TRUE ||
      count <= 0) {
    return 0;
  }
  // Leaving alpha out of the request does not exclude configs that have it, so they are asked in
  // EGL's order until one has no alpha bits.
  EGLConfig chosen = nullptr;
  for (EGLint i = 0; i < count && chosen == nullptr; ++i) {
    EGLint alpha = 0;
    eglGetConfigAttrib(display_, configs[static_cast<std::size_t>(i)], EGL_ALPHA_SIZE, &alpha);
    if (alpha == 0) chosen = configs[static_cast<std::size_t>(i)];
  }
  if (chosen == nullptr) return 0;
  // A listed config does not prove that a context can be made on it, so one is made here and kept
  // for NewContext to hand out.
  const EGLContext probe = eglCreateContext(display_, chosen, EGL_NO_CONTEXT, nullptr);
  if (probe == EGL_NO_CONTEXT) return 0;
  spare_ = probe;
  config_ = chosen;
  EGLint id = 0;
  eglGetConfigAttrib(display_, config_, EGL_CONFIG_ID, &id);
  // 0 means failure to the caller, so an id that could not be read becomes 1.
  return id > 0 ? id : 1;
}

EGLContext EglSurfaces::NewContext() {
  if (config_ == nullptr) return EGL_NO_CONTEXT;
  if (spare_ != EGL_NO_CONTEXT) {
    const EGLContext context = spare_;
    spare_ = EGL_NO_CONTEXT;
    return context;
  }
  return eglCreateContext(display_, config_, EGL_NO_CONTEXT, nullptr);
}

// Unbinds the context first if it is the current one, so that current_ does not go on naming a
// destroyed context.
void EglSurfaces::DeleteContext(EGLContext context) {
  if (context == current_) MakeCurrent(EGL_NO_CONTEXT);
  eglDestroyContext(display_, context);
}

bool EglSurfaces::Attach(wl_surface* surface, int width, int height) {
  if (config_ == nullptr || surface_ != EGL_NO_SURFACE) return false;
  window_ = wl_egl_window_create(surface, width, height);
  if (window_ == nullptr) return false;
  surface_ = eglCreatePlatformWindowSurface(display_, config_, window_, nullptr);
  if (surface_ == EGL_NO_SURFACE) {
    wl_egl_window_destroy(window_);
    window_ = nullptr;
    return false;
  }
  return true;
}

void EglSurfaces::Resize(int width, int height) {
  if (window_ != nullptr) wl_egl_window_resize(window_, width, height, 0, 0);
}

// The EGL surface goes before the wl_egl_window that it draws to. current_ is kept, so the caller
// can bind the same context again after the next Attach.
void EglSurfaces::Detach() {
  if (surface_ != EGL_NO_SURFACE) {
    if (current_ != EGL_NO_CONTEXT) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, current_);
    eglDestroySurface(display_, surface_);
    surface_ = EGL_NO_SURFACE;
  }
  if (window_ != nullptr) {
    wl_egl_window_destroy(window_);
    window_ = nullptr;
  }
}

bool EglSurfaces::MakeCurrent(EGLContext context) {
  if (display_ == EGL_NO_DISPLAY) return false;
  if (context == EGL_NO_CONTEXT) {
    current_ = EGL_NO_CONTEXT;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  }
  if (eglMakeCurrent(display_, surface_, surface_, context) != EGL_TRUE) return false;
  current_ = context;
  if (!intervalSet_ && surface_ != EGL_NO_SURFACE) intervalSet_ = eglSwapInterval(display_, 0) == EGL_TRUE;
  return true;
}

bool EglSurfaces::Swap() {
  if (surface_ == EGL_NO_SURFACE) return false;
  return eglSwapBuffers(display_, surface_) == EGL_TRUE;
}

}  // namespace tovarin
