#include "platform/sdl/host_window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "platform/sdl/display_faults.h"

namespace tovarin {

namespace {

// The value of one digit in the base, or -1 when it is not a digit there.
int DigitValue(char c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Set when an X request of the window inspection failed.
bool inspectionFailed = false;

// Takes note of a failed request instead of ending the program: the
// inspection expects to ask about windows that are not there.
int NoteInspectionError(Display* /*display*/, XErrorEvent* /*event*/) {
  inspectionFailed = true;
  return 0;
}

// One attribute of a visual's OpenGL configuration, 0 when it has none.
int VisualAttribute(Display* display, XVisualInfo* visual, int attribute) {
  int value = 0;
  if (glXGetConfig(display, visual, attribute, &value) != 0) return 0;
  return value;
}

// The display's description of the visual with that id (the client's own,
// no request), to be freed with XFree; null for no display or no such visual.
XVisualInfo* FindVisual(Display* display, std::uint32_t visualId) {
  if (display == nullptr) return nullptr;
  XVisualInfo wanted{};
  wanted.visualid = visualId;
  int count = 0;
  return XGetVisualInfo(display, VisualIDMask, &wanted, &count);
}

}  // namespace

// Digits only after the optional 0x, and the value checked before each step,
// so that no text can overflow it.
std::optional<std::uint32_t> ParseHostWindowId(std::string_view text) {
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Asked on a short connection of its own; a display that cannot be opened
// tells of no window.
bool NamesHostWindow(const char* value) {
  const std::optional<std::uint32_t> id = ParseHostWindowId(value != nullptr ? value : "");
  if (!id) return false;
  const std::optional<HostWindowInfo> info = InspectHostWindow(nullptr, *id);
  return info && info->kind != HostWindowInfo::Kind::Missing;
}

// A short connection of its own, with X errors noted rather than fatal
// while it asks; the handler that was there before is put back.
std::optional<HostWindowInfo> InspectHostWindow(const char* displayName, std::uint32_t windowId) {
  if (AuthorityFileFault()) return std::nullopt;
  Display* display = nullptr;
  {
    const DisplayOpenTimer timer(displayName != nullptr ? displayName : std::getenv("DISPLAY"),
                                 kDisplayOpenSeconds);
    display = XOpenDisplay(displayName);
  }
  if (display == nullptr) return std::nullopt;
  XSync(display, False);
  inspectionFailed = false;
  const auto previous = XSetErrorHandler(NoteInspectionError);
  XWindowAttributes attributes{};
  const Status found = XGetWindowAttributes(display, windowId, &attributes);
  XSync(display, False);
  XSetErrorHandler(previous);
  HostWindowInfo info;
  if (found != 0 && !inspectionFailed) {
    info.width = attributes.width;
    info.height = attributes.height;
    if (attributes.c_class == InputOnly) {
      info.kind = HostWindowInfo::Kind::NoPixels;
    } else {
      info.kind = HostWindowInfo::Kind::Drawable;
      info.visualId = static_cast<std::uint32_t>(XVisualIDFromVisual(attributes.visual));
    }
  }
  int glxOpcode = 0;
  int glxFirstEvent = 0;
  int glxFirstError = 0;
  if (XQueryExtension(display, "GLX", &glxOpcode, &glxFirstEvent, &glxFirstError)) {
    info.glxFirstError = glxFirstError;
  }
  XCloseDisplay(display);
  return info;
}

// GLX's description of the visual; a display without GLX answers with an
// error code for every attribute, and so describes no OpenGL.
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

// X errors of the creation are noted, as SDL's creation keeps them, and
// fail it.
void* CreateHostContext(_XDisplay* display, std::uint32_t visualId) {
  XVisualInfo* visual = FindVisual(display, visualId);
  if (visual == nullptr) return nullptr;
  XSync(display, False);
  inspectionFailed = false;
  const auto previous = XSetErrorHandler(NoteInspectionError);
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  XSync(display, False);
  XSetErrorHandler(previous);
  XFree(visual);
  if (inspectionFailed && context != nullptr) {
    glXDestroyContext(display, context);
    context = nullptr;
  }
  return context;
}

// Sizes count as met when the visual has at least as many bits as asked
// for, as the saver's own window surfaces are chosen.
HostFormatMatch MatchHostVisual(const HostVisual& visual, const PIXELFORMATDESCRIPTOR& pfd) {
  if (!visual.openGl || !visual.rgba || pfd.iPixelType != PFD_TYPE_RGBA) return HostFormatMatch::NoSurface;
  const bool doubleBuffer = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
  if (visual.doubleBuffer == doubleBuffer && visual.colourBits >= pfd.cColorBits &&
      visual.depthBits >= pfd.cDepthBits) {
    return HostFormatMatch::Exact;
  }
  return HostFormatMatch::Closest;
}

}  // namespace tovarin
