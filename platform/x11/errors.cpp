#include "platform/x11/errors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/process_end.h"

namespace tovarin {

namespace {

// Ends the program after a failure's line has been written: the lock file
// removed, no exit hook run (they may talk to a broken display again). Safe
// in a signal handler.
[[noreturn]] void EndAfterFailureLine() {
  RemoveNotedFile();
  _exit(1);
}

// The connection to an X display broke: tell so and end, without the exit
// hooks. Xlib never uses the display again after this handler.
int OnDisplayLost(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "tovarin: lost the connection to display %s\n",
               QuoteDisplayName(name != nullptr ? name : "").c_str());
  std::fflush(stderr);
  EndAfterFailureLine();
}

// GLX's errors about a drawable, as the GLX protocol numbers them from the
// extension's first error code.
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadCurrentWindow = 5;
constexpr int kGlxBadCurrentDrawable = 11;
constexpr int kGlxBadWindow = 12;

// The program's one thread makes every X request, so the handler runs on
// it, between the program's own steps.

// The watched window, whose it is, and GLX's first error code.
XID watchedWindow = 0;
WatchedWindow watchedWhose = WatchedWindow::Own;
int watchedGlxFirstError = 0;

// How many ExpectedXErrors scopes are open, and whether an error came in one.
int expectingErrors = 0;
bool expectedErrorCame = false;

// Whether the error says that the drawable it names is not there: the core
// protocol's word for it, or GLX's (its swap of the buffers, say).
bool NamesMissingDrawable(const XErrorEvent& error) {
  if (error.error_code == BadWindow || error.error_code == BadDrawable) return true;
  const int glxFirstError = watchedGlxFirstError;
  if (glxFirstError == 0) return false;
  const int glx = error.error_code - glxFirstError;
  return glx == kGlxBadDrawable || glx == kGlxBadWindow || glx == kGlxBadCurrentWindow ||
         glx == kGlxBadCurrentDrawable;
}

// The one X error handler. Expected errors are noted; an error about the
// watched window tells of its loss; every other one ends the program with
// one line that names it (Xlib's own text for the error code, which it
// keeps on the client side) and the request.
int OnXError(Display* display, XErrorEvent* error) {
  if (expectingErrors > 0) {
    expectedErrorCame = true;
    return 0;
  }
  const XID watched = watchedWindow;
  if (error != nullptr && watched != 0 && error->resourceid == watched && NamesMissingDrawable(*error)) {
    EndWithWindowLost("destroyed");
  }
  char text[160] = "unknown error";
  if (display != nullptr && error != nullptr) XGetErrorText(display, error->error_code, text, sizeof text);
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "tovarin: X error %s, request %d.%d, on display %s\n", text,
               error != nullptr ? error->request_code : 0, error != nullptr ? error->minor_code : 0,
               QuoteDisplayName(name != nullptr ? name : "").c_str());
  std::fflush(stderr);
  EndAfterFailureLine();
}

}  // namespace

// The shared quoting, with its cut.
std::string QuoteDisplayName(std::string_view name) { return QuoteForMessage(name); }

// Both handlers are the process's, for every connection, also the ones
// that a library opens; setting them makes no request.
void InstallXErrorPath() {
  XSetIOErrorHandler(OnDisplayLost);
  XSetErrorHandler(OnXError);
}

void WatchWindowLoss(std::uint32_t windowId, WatchedWindow whose, int glxFirstError) {
  watchedWindow = windowId;
  watchedWhose = whose;
  watchedGlxFirstError = glxFirstError;
}

void EndWithWindowLost(const char* how) {
  const auto window = static_cast<unsigned long>(watchedWindow);
  if (watchedWhose == WatchedWindow::Host) {
    // The host's window is only drawn on and asked about: whatever the way,
    // it has gone.
    std::fprintf(stderr, "tovarin: the host's window 0x%lx is gone\n", window);
  } else {
    std::fprintf(stderr, "tovarin: the saver's window 0x%lx was %s by another client\n", window, how);
  }
  std::fflush(stderr);
  EndAfterFailureLine();
}

// The answers to what was asked before are in first.
ExpectedXErrors::ExpectedXErrors(_XDisplay* display)
    : display_(display),
      outerFailed_(expectedErrorCame),
      previous_(reinterpret_cast<void (*)()>(XSetErrorHandler(OnXError))) {
  if (display_ != nullptr) XSync(display_, False);
  ++expectingErrors;
  expectedErrorCame = false;
}

// An enclosing scope keeps what it had noted.
ExpectedXErrors::~ExpectedXErrors() {
  if (display_ != nullptr) XSync(display_, False);
  --expectingErrors;
  expectedErrorCame = outerFailed_ || expectedErrorCame;
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

bool ExpectedXErrors::Failed() {
  if (display_ != nullptr) XSync(display_, False);
  return expectedErrorCame;
}

// Any request about the window will do: its error (the window has gone)
// reaches the one handler, which ends the program.
void EndIfWatchedWindowIsGone(_XDisplay* display) {
  const XID watched = watchedWindow;
  if (display == nullptr || watched == 0) return;
  XWindowAttributes attributes;
  XGetWindowAttributes(display, watched, &attributes);
  XSync(display, False);
}

}  // namespace tovarin
