#include "platform/x11/display.h"

#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/process_end.h"
#include "platform/x11/errors.h"

namespace tovarin {

namespace {

// The line that the open timer writes, made before it is armed: a signal
// handler may only write and exit. Room for a name of escaped bytes (four
// characters each), cut short, and the words around it.
char timeoutLine[4 * kDisplayNameShown + 256];
std::size_t timeoutLength = 0;
struct sigaction previousAlarmAction;

// The open timer ran out: tell so and end, the lock file removed, no exit
// hook run. Safe in a signal handler: it only writes and exits.
void OnDisplayOpenTimeout(int /*signal*/) {
  ssize_t written = write(STDERR_FILENO, timeoutLine, timeoutLength);
  static_cast<void>(written);
  RemoveNotedFile();
  _exit(1);
}

}  // namespace

// The authority file first: where it cannot be read, the library would wait
// on it for good, and no timer can end a read of /dev/zero.
_XDisplay* OpenXDisplay(const char* name) {
  if (AuthorityFileFault()) return nullptr;
  const DisplayOpenTimer timer(name != nullptr ? name : std::getenv("DISPLAY"), kDisplayOpenSeconds);
  return XOpenDisplay(name);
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

// Where DISPLAY is unset on a Wayland desktop (X11 forced there), the line
// says so;
// where the authority file cannot be read, it says so.
void EndWithoutDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && wayland != nullptr && *wayland != '\0') {
    std::fprintf(stderr,
                 "tovarin: cannot open a display: DISPLAY is not set; X11 was asked for on a Wayland "
                 "desktop that offers no Xwayland\n");
  } else if (display == nullptr || *display == '\0') {
    std::fprintf(stderr, "tovarin: cannot open a display: DISPLAY is not set (no X server named)\n");
  } else if (const std::optional<std::string> fault = AuthorityFileFault()) {
    std::fprintf(stderr, "tovarin: cannot open display %s (%s)\n", QuoteDisplayName(display).c_str(),
                 fault->c_str());
  } else {
    std::fprintf(stderr, "tovarin: cannot open display %s (no X server answers there, or it refused us)\n",
                 QuoteDisplayName(display).c_str());
  }
  EndProcess(1);
}

}  // namespace tovarin
