/*
 * Hands each call straight to the system, casting the void pointers to its handle types and
 * turning BOOL results into bool. A device context needs its format chosen and set before a
 * rendering context can be created on it. Nothing is stored here, so the caller keeps the handles
 * and the order.
 */
#include "platform/win32/context.h"

#include <windows.h>

namespace tovarin {

namespace {

// SystemRequest copies nSize from the caller's request, so a structure of another size must stop
// the build.
static_assert(sizeof(::PIXELFORMATDESCRIPTOR) == 40, "the request's nSize is the system's structure size");

// The request in the system's structure: every field that ours leaves out
// is zero there.
::PIXELFORMATDESCRIPTOR SystemRequest(const PIXELFORMATDESCRIPTOR& pfd) {
  ::PIXELFORMATDESCRIPTOR request{};
  request.nSize = pfd.nSize;
  request.nVersion = pfd.nVersion;
  request.dwFlags = pfd.dwFlags;
  request.iPixelType = pfd.iPixelType;
  request.cColorBits = pfd.cColorBits;
  request.cDepthBits = pfd.cDepthBits;
  request.iLayerType = pfd.iLayerType;
  return request;
}

}  // namespace

int ChooseWglFormat(void* dc, const PIXELFORMATDESCRIPTOR& pfd) {
  const ::PIXELFORMATDESCRIPTOR request = SystemRequest(pfd);
  return ::ChoosePixelFormat(static_cast<::HDC>(dc), &request);
}

bool SetWglFormat(void* dc, int format, const PIXELFORMATDESCRIPTOR& pfd) {
  const ::PIXELFORMATDESCRIPTOR request = SystemRequest(pfd);
  // The index selects the format; Windows lets a window's format be set only once.
  return ::SetPixelFormat(static_cast<::HDC>(dc), format, &request) != FALSE;
}

void* CreateWglContext(void* dc) { return ::wglCreateContext(static_cast<::HDC>(dc)); }

bool MakeWglCurrent(void* dc, void* context) {
  // `dc` is ignored here, so releasing works without a valid one.
  if (context == nullptr) return ::wglMakeCurrent(nullptr, nullptr) != FALSE;
  return ::wglMakeCurrent(static_cast<::HDC>(dc), static_cast<::HGLRC>(context)) != FALSE;
}

// Fails while the context is current in another thread.
bool DeleteWglContext(void* context) { return ::wglDeleteContext(static_cast<::HGLRC>(context)) != FALSE; }

bool SwapWglBuffers(void* dc) { return ::SwapBuffers(static_cast<::HDC>(dc)) != FALSE; }

}  // namespace tovarin
