#include "platform/posix/instance.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/posix/process_end.h"
#include "platform/posix/process_start.h"
#include "platform/text.h"

namespace tovarin {

namespace {

// The permission bits of a folder that only its owner can reach.
constexpr mode_t kPrivateFolderMode = 0700;
// The permission bits that a new lock file gets.
constexpr mode_t kLockFileMode = 0600;

// The 64-bit FNV-1a hash: short, stable names for any scope text.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// A path quoted for a message: a path is the user's word, odd bytes and all.
std::string Quoted(const std::string& path) { return QuoteForMessage(path); }

// Why a folder could not be opened, from the error of its opening.
std::string FolderOpenFailure(const std::string& path, int error) {
  if (error == ENOENT) return Quoted(path) + " is missing";
  if (error == ENOTDIR) {
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return Quoted(path) + " is a symbolic link";
    }
    return Quoted(path) + " is not a folder";
  }
  return Quoted(path) + ": " + std::strerror(error);
}

// How many times a start takes a lock whose file was removed or replaced
// meanwhile (by a holder that ended) before it gives up on the folder.
constexpr int kLockAttempts = 100;

// What a try at the lock file came to.
enum class LockTry {
  Held,      // the lock is ours now
  Taken,     // another instance holds it
  Unusable,  // no lock to be had here now; the reason is told
};

// Opens the scope's lock file in the folder and tries its lock; the file
// is handed back in `fd` when the lock is held. A lock taken on a file that
// is no longer the one under the name (its holder removed it on its way
// out, between the opening and the lock) is let go, and the name opened
// again.
LockTry TryLock(int folder, const std::string& folderPath, const std::string& name, uid_t uid, int& fd,
                std::string& why) {
  const std::string path = folderPath + "/" + name;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    // O_NONBLOCK: whatever else may lie under the name, opening it never waits.
    const int file =
        openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kLockFileMode);
    if (file < 0) {
      why = Quoted(path) + ": " + std::strerror(errno);
      return LockTry::Unusable;
    }
    struct stat info {};
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != uid) {
      close(file);
      why = Quoted(path) + " is not a file of the user's own";
      return LockTry::Unusable;
    }
    int result = 0;
    while ((result = flock(file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      const int error = errno;
      close(file);
      if (error == EWOULDBLOCK) return LockTry::Taken;
      why = Quoted(path) + ": " + std::strerror(error);
      return LockTry::Unusable;
    }
    struct stat named {};
    if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == info.st_dev &&
        named.st_ino == info.st_ino) {
      fd = file;
      return LockTry::Held;
    }
    close(file);
  }
  why = Quoted(path) + " keeps being replaced";
  return LockTry::Unusable;
}

// Holds the ending signals back while it lives, so that no signal ends the
// process between the making of a lock file and its note for removal
// (process_end.h); one that comes meanwhile is delivered afterwards.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    AddEndingSignals(held);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The folder above `path` and the last name in it: "/a/b/c" gives "/a/b"
// and "c"; nothing for a path without a parent.
std::optional<std::pair<std::string, std::string>> SplitLast(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return std::nullopt;
  return std::pair{path.substr(0, slash), path.substr(slash + 1)};
}

// The parent of a folder that the saver makes, opened when it is of `uid`
// and no one else may write in it (so no one else can make the folder
// first); made (0700) when missing. -1 otherwise, with the reason.
int OpenMakingParent(const std::string& parent, uid_t uid, std::string& why) {
  if (mkdir(parent.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    why = Quoted(parent) + ": " + std::strerror(errno);
    return -1;
  }
  // A link is followed here: the user's own cache folder may be one.
  const int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    why = FolderOpenFailure(parent, errno);
    return -1;
  }
  struct stat info {};
  if (fstat(folder, &info) != 0) {
    why = Quoted(parent) + ": " + std::strerror(errno);
  } else if (info.st_uid != uid) {
    why = Quoted(parent) + " belongs to another user";
  } else if ((info.st_mode & 022) != 0) {
    why = Quoted(parent) + " can be written by others";
  } else {
    return folder;
  }
  close(folder);
  return -1;
}

}  // namespace

// "tovarin-<16 hexadecimal digits>".
std::string LockFileName(std::string_view scope) {
  char name[32];
  std::snprintf(name, sizeof name, "tovarin-%016llx", static_cast<unsigned long long>(Fnv1a(scope)));
  return name;
}

// The runtime folder first: it is the user's own by the session's word. A
// relative XDG_RUNTIME_DIR or XDG_CACHE_HOME is no setting at all, as the
// XDG rules say.
std::vector<LockPlace> LockPlaces(uid_t uid, const char* runtimeDir, const char* cacheHome,
                                  const char* home) {
  std::vector<LockPlace> places;
  if (runtimeDir != nullptr && *runtimeDir == '/') places.push_back({runtimeDir, false});
  places.push_back({"/run/user/" + std::to_string(static_cast<unsigned long>(uid)), false});
  if (cacheHome != nullptr && *cacheHome == '/') {
    places.push_back({std::string(cacheHome) + "/tovarin", true});
  } else if (home != nullptr && *home == '/') {
    places.push_back({std::string(home) + "/.cache/tovarin", true});
  }
  return places;
}

// "/p" in either case, and whatever follows it.
bool TakesNoLock(std::string_view commandLine) {
  return commandLine.size() >= 2 && commandLine[0] == '/' && (commandLine[1] == 'p' || commandLine[1] == 'P');
}

// The folder is checked through the descriptor opened, so that nothing can
// be swapped in between the check and the use.
int OpenPrivateFolder(const LockPlace& place, uid_t uid, std::string& why) {
  if (place.path.empty() || place.path.front() != '/') {
    why = Quoted(place.path) + " is not an absolute path";
    return -1;
  }
  bool made = false;
  int folder = -1;
  if (place.create) {
    const std::optional<std::pair<std::string, std::string>> parts = SplitLast(place.path);
    if (!parts) {
      why = Quoted(place.path) + " has no parent folder";
      return -1;
    }
    const int parent = OpenMakingParent(parts->first, uid, why);
    if (parent < 0) return -1;
    if (mkdirat(parent, parts->second.c_str(), kPrivateFolderMode) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      why = Quoted(place.path) + ": " + std::strerror(errno);
      close(parent);
      return -1;
    }
    folder = openat(parent, parts->second.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(parent);
  } else {
    folder = open(place.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (folder < 0) {
    why = FolderOpenFailure(place.path, errno);
    return -1;
  }
  struct stat info {};
  if (fstat(folder, &info) != 0) {
    why = Quoted(place.path) + ": " + std::strerror(errno);
    close(folder);
    return -1;
  }
  if (info.st_uid != uid) {
    why = Quoted(place.path) + " belongs to another user";
    close(folder);
    return -1;
  }
  // A folder made just now has the mode that the umask left it.
  if (made && (info.st_mode & 0777) != kPrivateFolderMode && fchmod(folder, kPrivateFolderMode) == 0) {
    info.st_mode = (info.st_mode & ~mode_t{0777}) | kPrivateFolderMode;
  }
  if ((info.st_mode & 0777) != kPrivateFolderMode) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 0777));
    why = Quoted(place.path) + " has mode " + mode + ", not 0700";
    close(folder);
    return -1;
  }
  return folder;
}

// Only the places given are looked in.
SingleInstance::SingleInstance(std::vector<LockPlace> places) : places_(std::move(places)) {}

// Removes the file while the lock is still held, then gives the lock back:
// a start that opened the file meanwhile finds, once it has the lock, that
// the name no longer points to it. A file that has taken the name since
// (this one was removed by someone) is another's, and stays.
SingleInstance::~SingleInstance() {
  if (fd_ < 0) return;
  if (noted_) KeepAtEnd(folder_);
  struct stat held {};
  if (fstat(fd_, &held) == 0) RemoveIfSameFile(folder_, name_.c_str(), held.st_dev, held.st_ino);
  close(fd_);
  close(folder_);
}

// Asked once; the answer stays.
bool SingleInstance::PrevInstance(uid_t uid, std::string_view scopeText) {
  if (answer_) return *answer_;
  const std::string scope(scopeText);
  const Outcome outcome = Decide(uid, scope, true);
  answer_ = outcome == Outcome::Taken;
  if (outcome == Outcome::Unheld) {
    unheldScope_ = scope;
    uid_ = uid;
  }
  return *answer_;
}

// Quiet: the reason was told at the start. Another instance that holds the
// lock meanwhile changes nothing here; this one keeps trying.
void SingleInstance::KeepTrying(std::uint32_t now) {
  if (!unheldScope_ || fd_ >= 0) return;
  // The first call starts the count: the start itself was the first try.
  if (!lastTry_) lastTry_ = now;
  if (static_cast<std::uint32_t>(now - *lastTry_) < kLockRetryMilliseconds) return;
  lastTry_ = now;
  if (Decide(uid_, *unheldScope_, false) == Outcome::Held) unheldScope_.reset();
}

// The first place that is safe is the lock's folder, whatever it can hold
// at this moment: held, the saver runs; taken, another instance runs; where
// the folder cannot hold the lock now, the saver runs without it. Where no
// place is safe, the saver runs too.
SingleInstance::Outcome SingleInstance::Decide(uid_t uid, const std::string& scope, bool tell) {
  std::vector<LockPlace> places;
  if (places_) {
    places = *places_;
  } else {
    places =
        LockPlaces(uid, std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  }
  const std::string name = LockFileName(scope);
  std::string reasons;
  for (const LockPlace& place : places) {
    std::string why;
    const int folder = OpenPrivateFolder(place, uid, why);
    if (folder >= 0) return TakeIn(folder, place.path, name, uid, tell);
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  if (tell) {
    std::fprintf(stderr, "tovarin: no private folder for the one-instance lock (%s): running without it\n",
                 reasons.c_str());
  }
  return Outcome::Unheld;
}

// The lock in the chosen folder, which is kept open while it is held; the
// file is noted for removal at the process's end before any ending signal
// can come between.
SingleInstance::Outcome SingleInstance::TakeIn(int folder, const std::string& folderPath,
                                               const std::string& name, uid_t uid, bool tell) {
  std::string why;
  const EndingSignalsHeld held;
  const LockTry outcome = TryLock(folder, folderPath, name, uid, fd_, why);
  if (outcome == LockTry::Held) {
    folder_ = folder;
    name_ = name;
    noted_ = RemoveAtEnd(folder_, name_);
    return Outcome::Held;
  }
  close(folder);
  if (outcome == LockTry::Taken) return Outcome::Taken;
  if (tell) {
    std::fprintf(stderr,
                 "tovarin: the one-instance lock cannot be taken now (%s): running without it until it can\n",
                 why.c_str());
  }
  return Outcome::Unheld;
}

}  // namespace tovarin
