#include "platform/sdl/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tovarin {

namespace {

// How often, and how far apart, a holder that is not listening yet is asked
// again before it is given up as unverifiable (about a fifth of a second).
constexpr int kNotListeningRetries = 40;
constexpr long kNotListeningPauseNs = 5'000'000;

// The 64-bit FNV-1a hash: short, stable names for any display text.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// The socket address of an abstract name, and its length in bytes.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path[0] stays NUL: the abstract namespace. Names are short, so they fit.
  const std::size_t room = sizeof address.sun_path - 1;
  const std::size_t length = name.size() < room ? name.size() : room;
  std::memcpy(address.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// Waits a moment between two probes of a holder that is not listening yet.
void PauseBriefly() {
  timespec pause{0, kNotListeningPauseNs};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The outcome of one attempt to take a name.
enum class TakeResult { Taken, InUse, Failed };

// Binds a fresh socket to the name and listens on it; on success the socket
// is handed back in `fd`.
TakeResult TryTake(const sockaddr_un& address, socklen_t length, int& fd) {
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return TakeResult::Failed;
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    close(s);
    return error == EADDRINUSE ? TakeResult::InUse : TakeResult::Failed;
  }
  if (listen(s, SOMAXCONN) != 0) {
    close(s);
    return TakeResult::Failed;
  }
  fd = s;
  return TakeResult::Taken;
}

// Connects to the holder of the name without waiting and says who it is.
HolderKind ProbeHolder(const sockaddr_un& address, socklen_t length, uid_t self) {
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return HolderKind::OtherOrUnknown;
  int error = 0;
  std::optional<uid_t> holder;
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    holder = PeerUid(s);
  } else {
    error = errno;
  }
  close(s);
  return ClassifyHolder(error, holder, self);
}

}  // namespace

// Drops a trailing ".screen" after the display number, so ":0" and ":0.0" meet.
std::string DisplayScope(std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::string(display);
  const std::size_t dot = display.find('.', colon);
  if (dot == std::string_view::npos) return std::string(display);
  const std::string_view screen = display.substr(dot + 1);
  if (screen.empty() || screen.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::string(display);
  }
  return std::string(display.substr(0, dot));
}

// "tovarin/<uid>/<display hash>", with "/<n>" for the alternatives after the first.
std::string InstanceName(uid_t uid, std::string_view display, int alternative) {
  char name[64];
  const unsigned long long hash = Fnv1a(DisplayScope(display));
  if (alternative == 0) {
    std::snprintf(name, sizeof name, "tovarin/%lu/%016llx", static_cast<unsigned long>(uid), hash);
  } else {
    std::snprintf(name, sizeof name, "tovarin/%lu/%016llx/%d", static_cast<unsigned long>(uid), hash,
                  alternative);
  }
  return name;
}

// Reads the credentials that the kernel keeps for the socket's other end.
std::optional<uid_t> PeerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  if (size != sizeof credentials) return std::nullopt;
  return credentials.uid;
}

// Only a holder that answered and is provably of our user counts as an instance.
HolderKind ClassifyHolder(int connectErrno, std::optional<uid_t> holderUid, uid_t self) {
  switch (connectErrno) {
    case 0:
      return holderUid && *holderUid == self ? HolderKind::OurUser : HolderKind::OtherOrUnknown;
    case ECONNREFUSED:
      return HolderKind::NotListening;
    case ENOENT:
      return HolderKind::Gone;
    default:  // EAGAIN (its queue is full), EPROTOTYPE (not a stream socket), ...
      return HolderKind::OtherOrUnknown;
  }
}

// Gives the held name back.
SingleInstance::~SingleInstance() {
  if (fd_ >= 0) close(fd_);
}

// Walks the names of the scope: the first one free is claimed; the first one
// held by our own user means that an instance runs.
bool SingleInstance::PrevInstance(uid_t uid, std::string_view display) {
  if (answer_) return *answer_;
  answer_ = false;
  for (int alternative = 0; alternative < kInstanceNameAlternatives; ++alternative) {
    sockaddr_un address;
    const socklen_t length = AbstractAddress(InstanceName(uid, display, alternative), address);
    for (int attempt = 0; attempt <= kNotListeningRetries; ++attempt) {
      const TakeResult take = TryTake(address, length, fd_);
      if (take == TakeResult::Taken) return *answer_;
      if (take == TakeResult::Failed) break;
      const HolderKind holder = ProbeHolder(address, length, uid);
      if (holder == HolderKind::OurUser) {
        answer_ = true;
        return *answer_;
      }
      if (holder == HolderKind::OtherOrUnknown) break;
      if (holder == HolderKind::NotListening && attempt < kNotListeningRetries) PauseBriefly();
    }
  }
  // No name of the scope could be had: run all the same rather than refuse.
  return *answer_;
}

}  // namespace tovarin
