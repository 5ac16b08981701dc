#include "platform/sdl/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/sdl/display_faults.h"
#include "platform/sdl/host_window.h"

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

// The text with ASCII capitals made small: host names know no case.
std::string Lowercase(std::string_view text) {
  std::string small(text);
  for (char& c : small) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return small;
}

// The server that the connection library reaches with these parts of a
// display name: the local socket of display `number`, or a TCP port of
// `host`; nothing when the library would connect to nothing.
std::optional<std::string> ServerScope(std::optional<std::string_view> protocol, std::string_view host,
                                       int number) {
  // Appended rather than concatenated: GCC 12 at -O3 sees an overlapping copy
  // in `":" + std::to_string(...)` that cannot happen.
  std::string display = ":";
  display += std::to_string(number);
  const bool local = host.empty() || host == "unix" || protocol == "unix";
  if (local) {
    if (protocol && *protocol != "unix") return std::nullopt;
    return display;
  }
  if (protocol && *protocol != "tcp" && *protocol != "inet" && *protocol != "inet6") return std::nullopt;
  return Lowercase(host) + display;
}

// A path quoted for a message, as display names are.
std::string Quoted(const std::string& path) { return QuoteDisplayName(path); }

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

// What a try at one place's lock came to.
enum class LockTry {
  Held,      // the lock is ours now
  Taken,     // another instance holds it
  Unusable,  // no lock to be had here; the reason is told
};

// Opens the scope's lock file in the folder and tries its lock; the file
// is handed back in `fd` when the lock is held.
LockTry TryLock(int folder, const std::string& folderPath, const std::string& name, uid_t uid, int& fd,
                std::string& why) {
  const std::string path = folderPath + "/" + name;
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
  if (result == 0) {
    fd = file;
    return LockTry::Held;
  }
  const int error = errno;
  close(file);
  if (error == EWOULDBLOCK) return LockTry::Taken;
  why = Quoted(path) + ": " + std::strerror(error);
  return LockTry::Unusable;
}

}  // namespace

// [protocol/][host]:number[.screen], read by the X library's own parser so
// that the number is the one it connects to.
std::string DisplayScope(std::string_view display) {
  std::string text(display);  // not const: returned, it moves
  // An empty name would make the parser read DISPLAY; one with a NUL in it
  // is not what the library would be given.
  if (text.empty() || text.find('\0') != std::string::npos) return text;
  char* host = nullptr;
  int number = 0;
  int screen = 0;
  if (xcb_parse_display(text.c_str(), &host, &number, &screen) == 0) return text;
  const std::string hostName = host != nullptr ? host : "";
  std::free(host);
  const std::size_t slash = text.rfind('/');
  std::optional<std::string_view> protocol;
  if (slash != std::string::npos) protocol = std::string_view(text).substr(0, slash);
  return ServerScope(protocol, hostName, number).value_or(text);
}

// "<display scope>", or "<display scope> window 0x2a" under a host.
std::string InstanceScope(std::string_view display, std::optional<std::string_view> hostWindow) {
  std::string scope = DisplayScope(display);
  if (!hostWindow) return scope;
  if (const std::optional<std::uint32_t> id = ParseHostWindowId(*hostWindow)) {
    char text[32];
    std::snprintf(text, sizeof text, " window 0x%x", static_cast<unsigned>(*id));
    return scope + text;
  }
  return scope + " window text " + std::string(*hostWindow);
}

// "tovarin-<16 hexadecimal digits>".
std::string LockFileName(std::string_view scope) {
  char name[32];
  std::snprintf(name, sizeof name, "tovarin-%016llx", static_cast<unsigned long long>(Fnv1a(scope)));
  return name;
}

// The runtime folder first: it is the user's own by the session's word.
std::vector<LockPlace> LockPlaces(uid_t uid, const char* runtimeDir) {
  std::vector<LockPlace> places;
  if (runtimeDir != nullptr && *runtimeDir != '\0') places.push_back({runtimeDir, false});
  const std::string id = std::to_string(static_cast<unsigned long>(uid));
  places.push_back({"/run/user/" + id, false});
  places.push_back({"/tmp/tovarin-" + id, true});
  return places;
}

// The folder is checked through the descriptor opened, so that nothing can
// be swapped in between the check and the use.
int OpenPrivateFolder(const LockPlace& place, uid_t uid, std::string& why) {
  if (place.path.empty() || place.path.front() != '/') {
    why = Quoted(place.path) + " is not an absolute path";
    return -1;
  }
  bool made = false;
  if (place.create) {
    if (mkdir(place.path.c_str(), kPrivateFolderMode) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      why = Quoted(place.path) + ": " + std::strerror(errno);
      return -1;
    }
  }
  const int folder = open(place.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

// Gives the held lock back.
SingleInstance::~SingleInstance() {
  if (fd_ >= 0) close(fd_);
}

// Asked once; the answer stays.
bool SingleInstance::PrevInstance(uid_t uid, std::string_view display,
                                  std::optional<std::string_view> hostWindow) {
  if (!answer_) answer_ = Decide(uid, InstanceScope(display, hostWindow));
  return *answer_;
}

// The first place that can hold the lock decides: held, the saver runs;
// taken, another instance runs. Where no place can, the saver runs.
bool SingleInstance::Decide(uid_t uid, const std::string& scope) {
  const std::vector<LockPlace> places = places_ ? *places_ : LockPlaces(uid, std::getenv("XDG_RUNTIME_DIR"));
  const std::string name = LockFileName(scope);
  std::string reasons;
  for (const LockPlace& place : places) {
    std::string why;
    const int folder = OpenPrivateFolder(place, uid, why);
    LockTry outcome = LockTry::Unusable;
    if (folder >= 0) {
      outcome = TryLock(folder, place.path, name, uid, fd_, why);
      close(folder);
    }
    if (outcome == LockTry::Held) return false;
    if (outcome == LockTry::Taken) return true;
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  std::fprintf(stderr, "tovarin: no private folder for the one-instance lock (%s): running without it\n",
               reasons.c_str());
  return false;
}

}  // namespace tovarin
