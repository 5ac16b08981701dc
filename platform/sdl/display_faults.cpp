#include "platform/sdl/display_faults.h"

#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sdl/process_end.h"

namespace tovarin {

namespace {

// The line that the open timer writes, made before it is armed: a signal
// handler may only write and exit. Room for a name of escaped bytes (four
// characters each), cut short, and the words around it.
char timeoutLine[4 * kDisplayNameShown + 256];
std::size_t timeoutLength = 0;
struct sigaction previousAlarmAction;

// The open timer ran out: tell so and end.
void OnDisplayOpenTimeout(int /*signal*/) {
  ssize_t written = write(STDERR_FILENO, timeoutLine, timeoutLength);
  static_cast<void>(written);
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
  RemoveNotedFile();
  _exit(1);
}

// GLX's errors about a drawable, as the GLX protocol numbers them from the
// extension's first error code.
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadCurrentWindow = 5;
constexpr int kGlxBadCurrentDrawable = 11;
constexpr int kGlxBadWindow = 12;

// The host's window whose errors end the program, GLX's first error code,
// and the error handler that was there before, for every other error.
XID watchedHostWindow = 0;
int watchedGlxFirstError = 0;
XErrorHandler previousErrorHandler = nullptr;

// Whether the error says that the drawable it names is not there: the core
// protocol's word for it, or GLX's (its swap of the buffers, say).
bool NamesMissingDrawable(const XErrorEvent& error) {
  if (error.error_code == BadWindow || error.error_code == BadDrawable) return true;
  if (watchedGlxFirstError == 0) return false;
  const int glx = error.error_code - watchedGlxFirstError;
  return glx == kGlxBadDrawable || glx == kGlxBadWindow || glx == kGlxBadCurrentWindow ||
         glx == kGlxBadCurrentDrawable;
}

// An error about the host's window means it has gone (the saver only draws
// on it and asks about it): tell so and end. Other errors go on as before.
int OnXError(Display* display, XErrorEvent* error) {
  if (error != nullptr && error->resourceid == watchedHostWindow && NamesMissingDrawable(*error)) {
    std::fprintf(stderr, "tovarin: the host's window 0x%lx is gone\n",
                 static_cast<unsigned long>(watchedHostWindow));
    std::fflush(stderr);
    RemoveNotedFile();
    _exit(1);
  }
  return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}

}  // namespace

// Printable ASCII stays; quotes and backslashes are escaped; every other
// byte is written as \xNN.
std::string QuoteDisplayName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string_view shown = name.substr(0, kDisplayNameShown);
  std::string quoted = "\"";
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
    }
  }
  quoted += '"';
  if (shown.size() < name.size()) quoted += "... (" + std::to_string(name.size()) + " bytes)";
  return quoted;
}

// The file that libXau itself names; stat follows a link to what would be
// read. XAUTHORITY names it by the user's word, so it is quoted as a display
// name is.
std::optional<std::string> AuthorityFileFault() {
  const char* path = XauFileName();
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
  const char* kind = "not a regular file";
  if (S_ISFIFO(info.st_mode)) kind = "a FIFO, not a regular file";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) kind = "a device, not a regular file";
  if (S_ISDIR(info.st_mode)) kind = "a folder, not a regular file";
  return "the authority file " + QuoteDisplayName(path) + " cannot be read: it is " + kind;
}

// Writes the line first, then arms SIGALRM.
DisplayOpenTimer::DisplayOpenTimer(const char* display, unsigned seconds) {
  const std::string named =
      display != nullptr && *display != '\0' ? "display " + QuoteDisplayName(display) : "the display";
  const int length =
      std::snprintf(timeoutLine, sizeof timeoutLine, "tovarin: %s does not answer (gave up after %u s)\n",
                    named.c_str(), seconds);
  timeoutLength = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof timeoutLine - 1);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnDisplayOpenTimeout;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, &previousAlarmAction);
  alarm(seconds);
}

// Disarms the timer and gives SIGALRM its former action back.
DisplayOpenTimer::~DisplayOpenTimer() {
  alarm(0);
  sigaction(SIGALRM, &previousAlarmAction, nullptr);
}

// Xlib's handler for a broken connection, for the whole process.
void EndWhenDisplayIsLost() { XSetIOErrorHandler(OnDisplayLost); }

// Our handler in front of the one in place (Xlib's own, which writes a
// report of the failed request and ends the program).
void EndWhenHostWindowIsLost(std::uint32_t windowId, int glxFirstError) {
  watchedHostWindow = windowId;
  watchedGlxFirstError = glxFirstError;
  const XErrorHandler previous = XSetErrorHandler(OnXError);
  if (previous != OnXError) previousErrorHandler = previous;
}

// Any request about the window will do: its error (the window has gone)
// reaches OnXError, which is in place again once a library has put its own
// handler back, and ends the program.
void EndIfHostWindowIsGone(_XDisplay* display) {
  if (display == nullptr || watchedHostWindow == 0) return;
  XWindowAttributes attributes;
  XGetWindowAttributes(display, watchedHostWindow, &attributes);
  XSync(display, False);
}

}  // namespace tovarin
