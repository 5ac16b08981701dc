#include "platform/x11/context.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include "platform/x11/display.h"
#include "platform/x11/errors.h"

namespace tovarin {

namespace {

// The display's description of the visual with that id (the client's own,
// no request), to be freed with XFree; null for no display or no such visual.
XVisualInfo* FindVisual(Display* display, std::uint32_t visualId) {
  if (display == nullptr) return nullptr;
  XVisualInfo wanted{};
  wanted.visualid = visualId;
  int count = 0;
  return XGetVisualInfo(display, VisualIDMask, &wanted, &count);
}

// One attribute of a visual's OpenGL configuration, 0 when it has none.
int VisualAttribute(Display* display, XVisualInfo* visual, int attribute) {
  int value = 0;
  if (glXGetConfig(display, visual, attribute, &value) != 0) return 0;
  return value;
}

// GLX's best visual for RGBA with these sizes at least (0 for any), its id,
// 0 for none.
std::uint32_t FindGlxVisual(Display* display, int screen, int colourBits, int depthBits, bool doubleBuffer) {
  const int channel = colourBits / 3;
  std::vector<int> attributes = {GLX_RGBA,      GLX_RED_SIZE, channel,        GLX_GREEN_SIZE, channel,
                                 GLX_BLUE_SIZE, channel,      GLX_DEPTH_SIZE, depthBits};
  if (doubleBuffer) attributes.push_back(GLX_DOUBLEBUFFER);
  // A true-colour visual first: its pixels are the colours themselves, with
  // no colour map to fill.
  const std::size_t plain = attributes.size();
  attributes.insert(attributes.end(), {GLX_X_VISUAL_TYPE_EXT, GLX_TRUE_COLOR_EXT, None});
  XVisualInfo* visual = glXChooseVisual(display, screen, attributes.data());
  if (visual == nullptr) {
    attributes.resize(plain);
    attributes.push_back(None);
    visual = glXChooseVisual(display, screen, attributes.data());
  }
  if (visual == nullptr) return 0;
  const auto id = static_cast<std::uint32_t>(visual->visualid);
  XFree(visual);
  return id;
}

}  // namespace

// The exact request first, then any sizes with a depth buffer.
VisualChoice ChooseVisual(_XDisplay* display, int screen, const PIXELFORMATDESCRIPTOR& pfd) {
  if (display == nullptr || pfd.iPixelType != PFD_TYPE_RGBA) return {};
  int errorBase = 0;
  int eventBase = 0;
  if (!glXQueryExtension(display, &errorBase, &eventBase)) return {};
  const bool doubleBuffer = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
  if (const std::uint32_t exact =
          FindGlxVisual(display, screen, pfd.cColorBits, pfd.cDepthBits, doubleBuffer)) {
    return VisualChoice{kExactFormat, exact};
  }
  if (const std::uint32_t closest = FindGlxVisual(display, screen, 0, 1, doubleBuffer)) {
    return VisualChoice{kClosestFormat, closest};
  }
  return {};
}

// A display without GLX answers with an error code for every attribute, and
// so describes no OpenGL.
HostVisual DescribeHostVisual(_XDisplay* display, std::uint32_t visualId) {
  HostVisual described;
  XVisualInfo* visual = FindVisual(display, visualId);
  if (visual == nullptr) return described;
  described.openGl = VisualAttribute(display, visual, GLX_USE_GL) != 0;
  if (described.openGl) {
    described.rgba = VisualAttribute(display, visual, GLX_RGBA) != 0;
    described.doubleBuffer = VisualAttribute(display, visual, GLX_DOUBLEBUFFER) != 0;
    described.colourBits = VisualAttribute(display, visual, GLX_RED_SIZE) +
                           VisualAttribute(display, visual, GLX_GREEN_SIZE) +
                           VisualAttribute(display, visual, GLX_BLUE_SIZE);
    described.depthBits = VisualAttribute(display, visual, GLX_DEPTH_SIZE);
  }
  XFree(visual);
  return described;
}

// A server that refuses the context (no indirect GLX where the client has
// no driver of its own) answers with an error, which fails the creation.
void* CreateGlxContext(_XDisplay* display, std::uint32_t visualId) {
  XVisualInfo* visual = FindVisual(display, visualId);
  if (visual == nullptr) return nullptr;
  GLXContext context = nullptr;
  {
    ExpectedXErrors expected(display);
    context = glXCreateContext(display, visual, nullptr, True);
    if (expected.Failed() && context != nullptr) {
      glXDestroyContext(display, context);
      context = nullptr;
    }
  }
  XFree(visual);
  return context;
}

bool MakeGlxCurrent(_XDisplay* display, unsigned long drawable, void* context) {
  if (display == nullptr) return false;
  const bool made =
      glXMakeCurrent(display, context != nullptr ? drawable : None, static_cast<GLXContext>(context)) == True;
  XSync(display, False);
  return made;
}

void DeleteGlxContext(_XDisplay* display, void* context) {
  if (display == nullptr || context == nullptr) return;
  if (glXGetCurrentContext() == static_cast<GLXContext>(context)) glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, static_cast<GLXContext>(context));
}

void SwapGlxBuffers(_XDisplay* display, unsigned long drawable) { glXSwapBuffers(display, drawable); }

void SetUpGlx(_XDisplay* display) {
  if (display != nullptr && DisplayOffersGlx(display))
    glXQueryExtensionsString(display, DefaultScreen(display));
}

bool DisplayOffersGlx(_XDisplay* display) {
  if (display != nullptr) return glXQueryExtension(display, nullptr, nullptr) == True;
  Display* own = OpenXDisplay(nullptr);
  if (own == nullptr) return false;
  const bool glx = glXQueryExtension(own, nullptr, nullptr) == True;
  XCloseDisplay(own);
  return glx;
}

// GL_MAX_RENDERBUFFER_SIZE is OpenGL 3.0's (and EXT_framebuffer_object's):
// where the context does not know it, the query is an error that is taken
// back, and the viewport's limit stands alone.
std::pair<int, int> CurrentDrawableLimits() {
  constexpr GLenum kMaxRenderbufferSize = 0x84E8;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  GLint renderbuffer = 0;
  glGetIntegerv(kMaxRenderbufferSize, &renderbuffer);
  for (int flags = 0; flags < 16 && glGetError() != GL_NO_ERROR; ++flags) {
  }
  int width = viewport[0];
  int height = viewport[1];
  if (renderbuffer > 0) {
    width = std::min(width, static_cast<int>(renderbuffer));
    height = std::min(height, static_cast<int>(renderbuffer));
  }
  return {width, height};
}

}  // namespace tovarin
