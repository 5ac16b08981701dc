#include "platform/x11/own_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/clock.h"
#include "platform/x11/cursor.h"
#include "platform/x11/errors.h"
#include "platform/x11/event_pump.h"
#include "platform/x11/events.h"

namespace tovarin {

namespace {

// The window's background until the first frame: the scroll-bar colour of
// the system colours (Windows' default for it is 200, 200, 200).
constexpr unsigned long kBackgroundLevel = 200;

// The atoms that the window uses, asked in one request.
enum Atoms {
  kProtocols,
  kDeleteWindow,
  kPid,
  kState,
  kStateFullScreen,
  kStateSkipTaskbar,
  kMotifHints,
  kAtomCount
};
const char* const kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS",   "WM_DELETE_WINDOW",         "_NET_WM_PID",
    "_NET_WM_STATE",  "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR",
    "_MOTIF_WM_HINTS"};

// How long the window stays where another client moved or resized it before
// it covers the screen again: a client that insists is answered a few times
// a second, not at once each time.
constexpr std::uint32_t kCoverAgainMilliseconds = 400;

// How long the window may take to be mapped where a window manager maps it.
constexpr std::uint32_t kMapMilliseconds = 2000;

// One channel's level (0 to 255) placed in a visual's channel mask.
unsigned long ChannelBits(unsigned long mask, unsigned long level) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  return ((level * top + 127) / 255) << shift;
}

// The pixel of a grey of that level in the visual: a true- or direct-colour
// visual takes the colour's bits as they are, another one the nearest
// colour of the colour map.
unsigned long GreyPixel(Display* display, const Visual& visual, Colormap colormap, unsigned long level) {
  if (visual.c_class == TrueColor || visual.c_class == DirectColor) {
    return ChannelBits(visual.red_mask, level) | ChannelBits(visual.green_mask, level) |
           ChannelBits(visual.blue_mask, level);
  }
  XColor colour{};
  colour.red = colour.green = colour.blue = static_cast<unsigned short>(level * 257);
  colour.flags = DoRed | DoGreen | DoBlue;
  if (XAllocColor(display, colormap, &colour) == 0) return BlackPixel(display, DefaultScreen(display));
  return colour.pixel;
}

}  // namespace

// The screen's layout, the watch of its changes and the atoms come first;
// the window is then made with the screen's default visual.
OwnWindow::OwnWindow(Display* display) : display_(display) {
  screen_ = DefaultScreen(display_);
  root_ = RootWindow(display_, screen_);
  watch_ = WatchScreenChanges(display_, screen_);
  // Other top-level windows mapped or restacked above the saver's are told
  // by the root's substructure events.
  XSelectInput(display_, root_, SubstructureNotifyMask | StructureNotifyMask);
  layout_ = QueryScreenLayout(display_, screen_);
  overrideRedirect_ = !layout_.xwayland;
  XInternAtoms(display_, const_cast<char**>(kAtomNames), kAtomCount, False, atoms_);
  int opcode = 0;
  int firstEvent = 0;
  if (!XQueryExtension(display_, "GLX", &opcode, &firstEvent, &glxFirstError_)) glxFirstError_ = 0;
  cursor_ = MakeInvisibleCursor(display_, root_);
  Create(static_cast<std::uint32_t>(XVisualIDFromVisual(DefaultVisual(display_, screen_))));
}

// The window, its colour map and its pointer go; the connection stays.
OwnWindow::~OwnWindow() {
  Destroy();
  if (cursor_ != 0) XFreeCursor(display_, cursor_);
  XFlush(display_);
}

// Nothing waits for a window manager: the window is made with the size of
// the whole screen from its origin.
void OwnWindow::Create(std::uint32_t visualId) {
  XVisualInfo wanted{};
  wanted.visualid = visualId;
  int count = 0;
  XVisualInfo* info = XGetVisualInfo(display_, VisualIDMask, &wanted, &count);
  Visual* visual = DefaultVisual(display_, screen_);
  int depth = DefaultDepth(display_, screen_);
  Colormap colormap = DefaultColormap(display_, screen_);
  unsigned long ownColormap = 0;
  if (info != nullptr && info->visual != visual) {
    visual = info->visual;
    depth = info->depth;
    colormap = ownColormap = XCreateColormap(display_, root_, visual, AllocNone);
  }
  if (info != nullptr) XFree(info);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = overrideRedirect_ ? True : False;
  attributes.background_pixel = GreyPixel(display_, *visual, colormap, kBackgroundLevel);
  attributes.border_pixel = 0;
  attributes.colormap = colormap;
  attributes.cursor = cursor_;
  attributes.event_mask = KeyPressMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                          FocusChangeMask | StructureNotifyMask | VisibilityChangeMask;
  const unsigned long mask =
      CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap | CWCursor | CWEventMask;
  const Window window =
      XCreateWindow(display_, root_, 0, 0, static_cast<unsigned>(layout_.width),
                    static_cast<unsigned>(layout_.height), 0, depth, InputOutput, visual, mask, &attributes);
  Destroy();
  window_ = window;
  colormap_ = ownColormap;
  visualId_ = static_cast<std::uint32_t>(XVisualIDFromVisual(visual));
  WatchWindowLoss(static_cast<std::uint32_t>(window_), WatchedWindow::Own, glxFirstError_);
  XStoreName(display_, window_, "Form1");
  char name[] = "tovarin";
  XClassHint hint{name, name};
  XSetClassHint(display_, window_, &hint);
  XSetWMProtocols(display_, window_, &atoms_[kDeleteWindow], 1);
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display_, window_, atoms_[kPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  // Off the task bar, without decorations (the Motif hints: decorations
  // given, none); where a window manager maps it, full screen at once.
  const Atom states[] = {atoms_[kStateSkipTaskbar], atoms_[kStateFullScreen]};
  XChangeProperty(display_, window_, atoms_[kState], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states), overrideRedirect_ ? 1 : 2);
  const long motifHints[5] = {2, 0, 0, 0, 0};
  XChangeProperty(display_, window_, atoms_[kMotifHints], atoms_[kMotifHints], 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motifHints), 5);
}

// A window made again replaces the one before, which was never shown.
void OwnWindow::Destroy() {
  if (window_ != 0) XDestroyWindow(display_, window_);
  if (colormap_ != 0) XFreeColormap(display_, colormap_);
  window_ = 0;
  colormap_ = 0;
}

// Mapped raised; the focus is given once the window can take it (at once for
// an override-redirect window, whose map no one redirects).
void OwnWindow::Show() {
  XMapRaised(display_, window_);
  bool mapped = overrideRedirect_;
  const std::uint32_t start = MonotonicMilliseconds();
  while (!mapped && MonotonicMilliseconds() - start < kMapMilliseconds) {
    XEvent event;
    if (CheckTypedWindowEvent(display_, window_, MapNotify, event)) {
      mapped = true;
      break;
    }
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    poll(&connection, 1, 20);
  }
  if (mapped) Focus();
  XFlush(display_);
  shown_ = true;
}

// An override-redirect window that is mapped can always take the focus
// (where it cannot, another client has reparented it: the one X error path
// ends the saver). A managed window's frame may not be mapped yet, which
// the server answers with an error: the focus keeper then tries again.
void OwnWindow::Focus() {
  if (overrideRedirect_) {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    return;
  }
  ExpectedXErrors expected(display_);
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
}

ClientArea OwnWindow::Area() const { return PrimaryClientArea(layout_); }

VisualChoice OwnWindow::ChooseVisual(const PIXELFORMATDESCRIPTOR& pfd) {
  return tovarin::ChooseVisual(display_, screen_, pfd);
}

// The pointer's moves of the window before were the same screen's.
void OwnWindow::UseVisual(std::uint32_t visualId) {
  if (visualId != visualId_) Create(visualId);
}

// Each event is first what it tells of the screen, of the window's place
// (what others did to it or above it) or of the focus and the grabs; what is
// left is translated into the saver's events (events.h).
void OwnWindow::OnEvent(const _XEvent& event, std::deque<WindowEvent>& messages) {
  if (NoteScreenChange(watch_, event)) {
    screenChanged_ = true;
    return;
  }
  if (NotePlace(event) || NoteFocusAndGrabs(event)) return;
  if (const std::optional<WindowEvent> message =
          TranslateEvent(event, window_, !layout_.xwayland, overrideRedirect_ ? 0 : atoms_[kProtocols],
                         atoms_[kDeleteWindow])) {
    messages.push_back(*message);
  }
}

// The window's own structure events say what others did to it; the root's
// substructure events, what others did above it. AfterEvents answers them.
bool OwnWindow::NotePlace(const _XEvent& event) {
  switch (event.type) {
    case DestroyNotify:
      if (event.xdestroywindow.window == window_) EndWithWindowLost("destroyed");
      return true;
    case ReparentNotify:
      if (event.xreparent.window == window_ && overrideRedirect_ && event.xreparent.parent != root_) {
        EndWithWindowLost("reparented");
      }
      return true;
    case UnmapNotify:
      if (event.xunmap.window == window_ && event.xunmap.event == window_ && shown_) unmapped_ = true;
      return true;
    case ConfigureNotify:
      if (event.xconfigure.window == window_) {
        const XConfigureEvent& c = event.xconfigure;
        // Restacked, by another client or by the saver's own raise: where
        // it stands is looked at once the queue is read.
        if (c.event == root_) stackChanged_ = true;
        if (c.event == window_ && overrideRedirect_ &&
            (c.x != 0 || c.y != 0 || c.width != layout_.width || c.height != layout_.height ||
             c.border_width != 0)) {
          if (!coverPending_) movedAt_ = MonotonicMilliseconds();
          coverPending_ = true;
        }
      } else if (event.xconfigure.event == root_) {
        raisePending_ = true;
      }
      return true;
    case MapNotify:
      if (event.xmap.event == root_ && event.xmap.window != window_) raisePending_ = true;
      return true;
    case CirculateNotify:
      // Another window circulated up, or the saver's own down.
      if (event.xcirculate.event == root_) stackChanged_ = true;
      return true;
    case VisibilityNotify:
      if (event.xvisibility.window == window_) covered_ = event.xvisibility.state == VisibilityFullyObscured;
      return true;
    default:
      return false;
  }
}

// The focus's moves and other clients' grabs: the focus keeper's, and what
// the pump reads while a grab keeps the input from the window. The pointer
// entering the window is translated besides.
bool OwnWindow::NoteFocusAndGrabs(const _XEvent& event) {
  switch (event.type) {
    case FocusIn:
    case FocusOut:
      focus_.OnXEvent(event, window_);
      // Whether the focus is the window's: a grab that takes the keyboard
      // leaves the focus where it was; X's events for the window under the
      // pointer are no move of the focus.
      if (event.xfocus.window == window_ && event.xfocus.detail != NotifyPointer &&
          event.xfocus.detail != NotifyInferior &&
          !(event.type == FocusOut && event.xfocus.mode == NotifyGrab)) {
        focused_ = event.type == FocusIn;
      }
      return true;
    case LeaveNotify:
      // The pointer grabbed by another client leaves the window for it.
      if (event.xcrossing.window == window_ && event.xcrossing.mode == NotifyGrab) othersPointerGrab_ = true;
      return true;
    case EnterNotify:
      if (event.xcrossing.window == window_ && event.xcrossing.mode == NotifyUngrab)
        othersPointerGrab_ = false;
      return false;
    default:
      return false;
  }
}

// An unmap that a destroy or a reparent made is told as that; the screen
// is followed, the window put back in its place, and the input read where
// another client's grab keeps it from the window.
void OwnWindow::AfterEvents(std::deque<WindowEvent>& messages) {
  if (unmapped_) {
    unmapped_ = false;
    XSync(display_, False);
    XEvent event;
    if (CheckTypedWindowEvent(display_, window_, DestroyNotify, event)) EndWithWindowLost("destroyed");
    if (overrideRedirect_ && CheckTypedWindowEvent(display_, window_, ReparentNotify, event)) {
      EndWithWindowLost("reparented");
    }
    messages.push_back(WindowEvent{WindowEvent::Kind::Close});
    return;
  }
  if (screenChanged_) FollowScreen(messages);
  if (coverPending_ && MonotonicMilliseconds() - movedAt_ >= kCoverAgainMilliseconds) {
    coverPending_ = false;
    CoverScreen(display_, window_, layout_);
  }
  if (!shown_) return;
  KeepFocusAndPlace();
  // A grab held while the focus is the saver's keeps the keys from it (a
  // frozen program's menu); a grab of a client that took the focus (a
  // locker) is that client's, and its keys too.
  if ((focus_.OthersGrab() && focused_) || othersPointerGrab_) {
    ReadGrabbedInput(messages);
  } else {
    readingGrabbed_ = false;
  }
}

// The screen changed: the window covers it again (on Xwayland the compositor
// sizes it), and when the client area, the primary monitor, is another one
// the pump hands out one Resize.
void OwnWindow::FollowScreen(std::deque<WindowEvent>& messages) {
  screenChanged_ = false;
  const ClientArea before = PrimaryClientArea(layout_);
  ScreenLayout fresh = QueryScreenLayout(display_, screen_);
  // A new size of the screen is a Resize too, whatever the client area:
  // the server may have moved the pointer onto the smaller screen, which
  // the saver then takes as no move of the user's.
  const bool resized = fresh.width != layout_.width || fresh.height != layout_.height;
  if (!fresh.xwayland && resized) CoverScreen(display_, window_, fresh);
  layout_ = std::move(fresh);
  if (resized || PrimaryClientArea(layout_) != before)
    messages.push_front(WindowEvent{WindowEvent::Kind::Resize});
}

// The focus taken back raises the window too; another window above it is
// answered by a raise, at most once a pump, and never while another client
// grabs the keyboard (a locker, whose window must stay on top).
void OwnWindow::KeepFocusAndPlace() {
  const std::uint32_t now = MonotonicMilliseconds();
  if (stackChanged_) {
    stackChanged_ = false;
    if (!OnTop()) raisePending_ = true;
  }
  if (focus_.TakeFocusBack(display_, window_, now)) {
    if (OthersHoldAGrab()) {
      // A grab that the window's own events did not tell of (a locker
      // that grabbed while another window had the focus): left alone.
      focus_.GrabSeen();
      return;
    }
    XRaiseWindow(display_, window_);
    Focus();
    raisePending_ = false;
  }
  if (!raisePending_ || focus_.OthersGrab() || !overrideRedirect_) {
    raisePending_ = false;
    return;
  }
  // While another client grabs, the raise waits, tried again at the focus
  // check's pace.
  if (lastGrabProbe_ && now - *lastGrabProbe_ < kFocusCheckMilliseconds) return;
  if (OthersHoldAGrab()) {
    lastGrabProbe_ = now;
    return;
  }
  lastGrabProbe_.reset();
  XRaiseWindow(display_, window_);
  raisePending_ = false;
}

// The last of the root's children is the top of the stack.
bool OwnWindow::OnTop() {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, root_, &root, &parent, &children, &count) == 0) return true;
  const bool top = count > 0 && children[count - 1] == window_;
  if (children != nullptr) XFree(children);
  return top;
}

// A grab of a moment on the saver's own window: AlreadyGrabbed (or a
// frozen device) tells of another client's grab; a grab that succeeds is
// let go at once. The keyboard's, then the pointer's.
bool OwnWindow::OthersHoldAGrab() {
  const int keyboard = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (keyboard == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
  if (keyboard == AlreadyGrabbed || keyboard == GrabFrozen) return true;
  const int pointer =
      XGrabPointer(display_, window_, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (pointer == GrabSuccess) XUngrabPointer(display_, CurrentTime);
  return pointer == AlreadyGrabbed || pointer == GrabFrozen;
}

// The first reading is where things stand: a key held then is no key
// pressed, and the pointer's place is a move only for a saver that has seen
// none yet (whose rule then starts there).
void OwnWindow::ReadGrabbedInput(std::deque<WindowEvent>& messages) {
  Window root = 0;
  Window child = 0;
  int x = 0;
  int y = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int state = 0;
  if (XQueryPointer(display_, root_, &root, &child, &x, &y, &windowX, &windowY, &state) && root == root_) {
    if (!readingGrabbed_ || x != pointerX_ || y != pointerY_)
      messages.push_back(PointerMoveFromX(x, y, state));
    pointerX_ = x;
    pointerY_ = y;
  }
  char keys[32] = {};
  XQueryKeymap(display_, keys);
  if (readingGrabbed_ && KeyWentDown(keys_, keys)) {
    WindowEvent key;
    key.kind = WindowEvent::Kind::KeyDown;
    key.Shift = ShiftFromX(state);
    messages.push_back(key);
  }
  std::memcpy(keys_, keys, sizeof keys_);
  readingGrabbed_ = true;
}

}  // namespace tovarin
