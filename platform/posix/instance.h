// The previous-instance lock of a backend on a POSIX system: a lock (flock)
// on a file of the scope in a folder that only the user can reach, held by
// each running saver for its whole life and removed as it ends. The backend
// hands it the scope as text (the X backend's is the X server and the host's
// window, x11/instance.h); the same text is the same scope.
//
// Checklist of what it supports:
//  - the lock folder: XDG_RUNTIME_DIR, else /run/user/<uid>, else a folder
//    "tovarin" in the user's cache folder (XDG_CACHE_HOME, else ~/.cache),
//    which the saver makes 0700 (and the cache folder too, when missing);
//    each is used only when it is a real folder (no symbolic link) of the
//    user's own with mode 0700, and the cache folder only when it is the
//    user's own and no one else may write in it, so no other user can
//    reach, list, squat or watch the lock, nor make its folder first
//  - the folder is the first of these that exists and passes the check, by
//    rules that do not change from one moment to the next: where it cannot
//    hold the lock at the start (it is full, or something of the user's own
//    has the lock file's name), the saver runs, says why in one line on
//    standard error, and takes the lock there as soon as it can (tried at
//    most once a second), so that a later start still finds it
//  - the lock file: opened with O_NOFOLLOW | O_CLOEXEC (no program that
//    the saver starts inherits it), made 0600, used only when it is a
//    regular file of the user's own; its name is a hash of the scope
//  - atomic: LOCK_EX | LOCK_NB, so of two starts at once exactly one runs;
//    the kernel drops the lock with the process, so a killed instance
//    (SIGKILL included) never blocks the next start
//  - no files left behind: the holder removes its file while it still
//    holds the lock, as it ends (process_end.h), and a start that took a
//    lock checks that the file is still the one that the name points to,
//    else tries again; a file that a killed saver left is taken over by the
//    next start of its scope, and removed at its end
//  - where no folder is safe, the saver runs without the lock and says why
//    in one line on standard error
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovarin {

// The name of the scope's lock file: "tovarin-" and a hash of the scope,
// so that the name tells nothing of the scope (a display, a window).
std::string LockFileName(std::string_view scope);

// A folder where the lock files may be kept, and whether the saver makes
// it (0700) when it is missing, and its parent folder too.
struct LockPlace {
  std::string path;
  bool create = false;
};

// The places to look in, in order: `runtimeDir` (XDG_RUNTIME_DIR, when it
// is an absolute path), /run/user/<uid>, then "tovarin" in `cacheHome` (XDG_CACHE_HOME,
// when it is an absolute path) or else in `home`/.cache, made when missing.
// No place lies where another user may make it first (as under /tmp).
std::vector<LockPlace> LockPlaces(uid_t uid, const char* runtimeDir, const char* cacheHome, const char* home);

// The place's folder opened (O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) when it
// is a folder of `uid` with mode 0700, made first when the place says so,
// in a parent folder of `uid`'s that no one else may write in; -1
// otherwise, with the reason in `why` ("\"/x/y\" belongs to another user").
int OpenPrivateFolder(const LockPlace& place, uid_t uid, std::string& why);

// How often at most a saver without its lock tries again, in milliseconds.
inline constexpr std::uint32_t kLockRetryMilliseconds = 1000;

// True for a command line that asks for a preview ("/p", "/P 123"): it ends
// at once whatever the answer, so it takes no lock and leaves no file.
bool TakesNoLock(std::string_view commandLine);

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

  // True when an instance of the user already holds `scope`. Otherwise
  // holds the scope until this object goes (or, where its folder cannot
  // hold it now, from the first KeepTrying that can take it); later calls
  // give the same answer without asking again.
  bool PrevInstance(uid_t uid, std::string_view scope);

  // Where PrevInstance answered false without the lock: tries to take it
  // again, silently, when kLockRetryMilliseconds have passed since the last
  // try (`now` on a wrapping millisecond clock). Cheap to call every frame.
  void KeepTrying(std::uint32_t now);

  // True while this object holds a lock.
  bool Holds() const { return fd_ >= 0; }

 private:
  enum class Outcome { Held, Taken, Unheld };
  Outcome Decide(uid_t uid, const std::string& scope, bool tell);
  Outcome TakeIn(int folder, const std::string& folderPath, const std::string& name, uid_t uid, bool tell);

  std::optional<std::vector<LockPlace>> places_;
  std::optional<bool> answer_;
  int fd_ = -1;         // the lock file, while held
  int folder_ = -1;     // its folder, open while the lock is held
  std::string name_;    // its name there
  bool noted_ = false;  // the process removes it as it ends (process_end.h)
  // What KeepTrying needs: the scope asked for, and when it last tried.
  std::optional<std::string> unheldScope_;
  uid_t uid_ = 0;
  std::optional<std::uint32_t> lastTry_;
};

}  // namespace tovarin
