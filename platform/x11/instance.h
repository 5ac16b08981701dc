// The previous-instance test of the real backend: a lock (flock) on a file
// of the scope in a folder that only the user can reach, held by each
// running saver for its whole life.
//
// Checklist of what it supports:
//  - the lock folder: XDG_RUNTIME_DIR, else /run/user/<uid>, else a folder
//    /tmp/tovarin-<uid> that the saver makes 0700; each is used only when it
//    is a real folder (no symbolic link) of the user's own with mode 0700,
//    so no other user can reach, list, squat or watch the lock; a folder
//    that fails the check is passed over for the next
//  - the lock file: opened with O_NOFOLLOW | O_CLOEXEC (no program that
//    the saver starts inherits it), made 0600, used only when it is a
//    regular file of the user's own; its name is a hash of the scope
//  - atomic: LOCK_EX | LOCK_NB, so of two starts at once exactly one runs;
//    the kernel drops the lock with the process, so a killed instance
//    (SIGKILL included) never blocks the next start
//  - one scope per X server, however DISPLAY spells it: the name is parsed
//    by the X library's own parser, and the local server is ":N" with N as
//    the library connects to it (":0", ":0.1", "unix:0", "unix/:0", ":00",
//    ": 0", ":+0" and ":4294967296" are one); a display over TCP is
//    "host:N" (the host in lower case), apart from the local one; a name
//    that reaches no server stays as it stands
//  - under a host (XSCREENSAVER_WINDOW), one scope per host window ("0x2a",
//    "0X2A" and "42" are one), apart from the saver started by hand
//  - where no folder is safe, the saver runs without the lock and says why
//    in one line on standard error: another user who squats the folder
//    name under /tmp can then make a second saver run, never stop the first
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovarin {

// The X display as a scope: the server that the name reaches, with the
// screen number dropped (see the checklist above).
std::string DisplayScope(std::string_view display);

// The whole scope: the display's, and under a host the host's window,
// named by its id as a number ("0x2a" and "42" are one window); a value
// that is no window id stands as it is.
std::string InstanceScope(std::string_view display, std::optional<std::string_view> hostWindow);

// The name of the scope's lock file: "tovarin-" and a hash of the scope,
// so that the name tells nothing of the display or the window.
std::string LockFileName(std::string_view scope);

// A folder where the lock files may be kept, and whether the saver makes
// it (0700) when it is missing.
struct LockPlace {
  std::string path;
  bool create = false;
};

// The places to look in, in order: `runtimeDir` (XDG_RUNTIME_DIR, when
// set), /run/user/<uid>, /tmp/tovarin-<uid> (made when missing).
std::vector<LockPlace> LockPlaces(uid_t uid, const char* runtimeDir);

// The place's folder opened (O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) when it
// is a folder of `uid` with mode 0700, made first when the place says so;
// -1 otherwise, with the reason in `why` ("\"/tmp/x\" belongs to another
// user").
int OpenPrivateFolder(const LockPlace& place, uid_t uid, std::string& why);

// Holds the lock of this process's scope for as long as it lives.
class SingleInstance {
 public:
  // The lock folder is looked for in the user's LockPlaces.
  SingleInstance() = default;
  // The lock folder is looked for in these places only.
  explicit SingleInstance(std::vector<LockPlace> places);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when an instance of the user already holds the scope of
  // `display` (and of the host's window, when there is one). Otherwise
  // holds the scope until this object goes; later calls give the same
  // answer without asking again.
  bool PrevInstance(uid_t uid, std::string_view display,
                    std::optional<std::string_view> hostWindow = std::nullopt);

  // True while this object holds a lock.
  bool Holds() const { return fd_ >= 0; }

 private:
  bool Decide(uid_t uid, const std::string& scope);

  std::optional<std::vector<LockPlace>> places_;
  std::optional<bool> answer_;
  int fd_ = -1;
};

}  // namespace tovarin
