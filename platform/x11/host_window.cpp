#include "platform/x11/host_window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "platform/posix/process_end.h"
#include "platform/x11/context.h"
#include "platform/x11/display.h"
#include "platform/x11/errors.h"
#include "platform/x11/screen_watch.h"

namespace tovarin {

namespace {

// The value of one digit in the base, or -1 when it is not a digit there.
int DigitValue(char c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

// A short connection of its own, with X errors expected while it asks.
std::optional<HostWindowInfo> InspectHostWindow(const char* displayName, std::uint32_t windowId) {
  Display* display = OpenXDisplay(displayName);
  if (display == nullptr) return std::nullopt;
  XWindowAttributes attributes{};
  Status found = 0;
  bool failed = false;
  {
    ExpectedXErrors expected(display);
    found = XGetWindowAttributes(display, windowId, &attributes);
    failed = expected.Failed();
  }
  HostWindowInfo info;
  if (found != 0 && !failed) {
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

std::uint32_t HostWindow::IdOrEnd(const char* value) {
  const std::optional<std::uint32_t> id = ParseHostWindowId(value);
  if (!id) {
    std::fprintf(stderr, "tovarin: %s=%s is not a window id (0x-hexadecimal or decimal)\n",
                 kHostWindowVariable, QuoteDisplayName(value).c_str());
    EndProcess(1);
  }
  return *id;
}

// The window is inspected on a connection of its own, where a missing window
// is an answer; from the first request about it on the program's own
// connection, its loss is told in one line.
HostWindow::HostWindow(Display* display, std::uint32_t id, const char* value,
                       const std::optional<HostWindowInfo>& known)
    : display_(display), window_(id) {
  const std::optional<HostWindowInfo> info = known ? known : InspectHostWindow(nullptr, id);
  if (!info) EndWithoutDisplay();
  if (info->kind == HostWindowInfo::Kind::Missing) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "tovarin: %s=%s names no window on display %s\n", kHostWindowVariable,
                 QuoteDisplayName(value).c_str(), QuoteDisplayName(name != nullptr ? name : "").c_str());
    EndProcess(1);
  }
  WatchWindowLoss(id, WatchedWindow::Host, info->glxFirstError);
  visualId_ = info->kind == HostWindowInfo::Kind::Drawable ? info->visualId : 0;
  if (const std::optional<ClientArea> area = WatchHostWindowSize(display, id)) area_ = *area;
}

// The window keeps its own visual, so that is the one format there is: the
// exact one or the closest to the request, or none when the window cannot
// carry OpenGL at all.
VisualChoice HostWindow::ChooseVisual(const PIXELFORMATDESCRIPTOR& pfd) {
  if (visualId_ == 0) return {};
  switch (MatchHostVisual(DescribeHostVisual(display_, visualId_), pfd)) {
    case HostFormatMatch::NoSurface:
      return {};
    case HostFormatMatch::Exact:
      return VisualChoice{kExactFormat, visualId_};
    case HostFormatMatch::Closest:
      return VisualChoice{kClosestFormat, visualId_};
  }
  return {};
}

// The host handles the user's input and ends the saver itself: nothing of
// the window's is the saver's but its size, and its loss.
void HostWindow::OnEvent(const _XEvent& event, std::deque<WindowEvent>& /*messages*/) {
  if (event.type == DestroyNotify && event.xdestroywindow.window == window_) EndWithWindowLost("destroyed");
  if (const std::optional<ClientArea> area = HostWindowConfigured(event, window_)) {
    if (*area != area_) resized_ = true;
    area_ = *area;
  }
}

// One Resize for every pump that found a new size.
void HostWindow::AfterEvents(std::deque<WindowEvent>& messages) {
  if (!resized_) return;
  resized_ = false;
  messages.push_back(WindowEvent{WindowEvent::Kind::Resize});
}

}  // namespace tovarin
