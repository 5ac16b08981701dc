#include "platform/x11/display.h"

#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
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
// Where the timer's line goes: standard error, or its copy while standard
// error itself is caught (CaughtStandardError).
std::atomic<int> lineDescriptor{STDERR_FILENO};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// The open timer ran out: tell so and end, the lock file removed, no exit
// hook run. Safe in a signal handler: it only writes and exits.
void OnDisplayOpenTimeout(int /*signal*/) {
  ssize_t written = write(lineDescriptor.load(), timeoutLine, timeoutLength);
  static_cast<void>(written);
  RemoveNotedFile();
  _exit(1);
}

// What the server said when it refused the last connection, as the
// connection library wrote it; empty when it refused none.
std::string refusal;
// The last opening failed for want of a file descriptor, and the error
// that said so (EMFILE for the process's limit, ENFILE for the system's).
bool outOfDescriptors = false;
int descriptorError = 0;

// The largest authority file that is read: an entry holds four counted
// strings of at most 64 KiB each, and a user's file holds a few entries.
constexpr off_t kLargestAuthorityFile = off_t{4} * 1024 * 1024;

// While it lives, what is written on standard error goes into a pipe of its
// own (the connection library writes the server's refusal there itself, in
// a line of its own); Take gives it back. Nothing is caught where no
// descriptor is left for the pipe.
class CaughtStandardError {
 public:
  CaughtStandardError() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
      if (saved_ >= 0) close(saved_);
      saved_ = -1;
      close(ends[0]);
      close(ends[1]);
      return;
    }
    close(ends[1]);
    reader_ = ends[0];
    lineDescriptor = saved_;
  }
  ~CaughtStandardError() { Restore(); }
  CaughtStandardError(const CaughtStandardError&) = delete;
  CaughtStandardError& operator=(const CaughtStandardError&) = delete;

  // Standard error back as it was, and what was written meanwhile, without
  // the line ends.
  std::string Take() {
    Restore();
    std::string text;
    if (reader_ < 0) return text;
    char buffer[512];
    for (ssize_t n; (n = read(reader_, buffer, sizeof buffer)) > 0 && text.size() < 4096;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(reader_);
    reader_ = -1;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    lineDescriptor = STDERR_FILENO;
    close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  int reader_ = -1;
};

// True when the process has no file descriptor left to open, with the
// error that says so.
bool NoDescriptorLeft(int& error) {
  const int probe = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    close(probe);
    return false;
  }
  error = errno;
  return error == EMFILE || error == ENFILE;
}

}  // namespace

// The authority file first: where it cannot be read, the library would wait
// on it for good, and no timer can end a read of /dev/zero. What the
// connection library writes itself (a server's refusal) is kept for the
// saver's own line.
_XDisplay* OpenXDisplay(const char* name) {
  refusal.clear();
  outOfDescriptors = false;
  if (AuthorityFileFault()) return nullptr;
  const DisplayOpenTimer timer(name != nullptr ? name : std::getenv("DISPLAY"), kDisplayOpenSeconds);
  CaughtStandardError caught;
  Display* display = XOpenDisplay(name);
  // Asked while the pipe is still open, as things stood for the library.
  if (display == nullptr) outOfDescriptors = NoDescriptorLeft(descriptorError);
  const std::string written = caught.Take();
  if (display == nullptr) {
    refusal = written;
  } else if (!written.empty()) {
    std::fprintf(stderr, "%s\n", written.c_str());
  }
  return display;
}

// The file that libXau itself names; stat follows a link to what would be
// read. XAUTHORITY names it by the user's word, so it is quoted as a display
// name is.
std::optional<std::string> AuthorityFileFault() {
  const char* path = XauFileName();
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0) return std::nullopt;
  if (S_ISREG(info.st_mode)) {
    if (info.st_size <= kLargestAuthorityFile) return std::nullopt;
    return "the authority file " + QuoteDisplayName(path) + " cannot be read: at " +
           std::to_string(static_cast<std::intmax_t>(info.st_size)) +
           " bytes it is too large to be an authority file";
  }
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
  } else if (outOfDescriptors) {
    std::fprintf(stderr, "tovarin: cannot open display %s (the process is out of file descriptors: %s)\n",
                 QuoteDisplayName(display).c_str(), std::strerror(descriptorError));
  } else if (!refusal.empty()) {
    std::fprintf(stderr, "tovarin: cannot open display %s (the X server refused the connection: %s)\n",
                 QuoteDisplayName(display).c_str(), QuoteDisplayName(refusal).c_str());
  } else {
    std::fprintf(stderr, "tovarin: cannot open display %s (no X server answers there, or it refused us)\n",
                 QuoteDisplayName(display).c_str());
  }
  EndProcess(1);
}

}  // namespace tovarin
