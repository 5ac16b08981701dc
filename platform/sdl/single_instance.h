// The previous-instance test of the real backend: a name in the abstract
// unix-socket namespace that each running saver holds for its whole life.
//
// Checklist of what it supports:
//  - no file: the name vanishes with the process, also after a crash or SIGKILL
//  - one scope per user and per X display (the name holds the uid and a hash
//    of the display), so two users or two displays never block each other
//  - a name held by another user (or by a holder whose user cannot be
//    verified) does not count: the next of a few alternative names is tried
//  - a holder that has bound the name but is not listening yet (two starts at
//    the same moment) is asked again for a short while
//  - the holding socket is close-on-exec
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovarin {

// How many names of one scope are tried before giving up.
inline constexpr int kInstanceNameAlternatives = 4;

// What a probe of a name that is in use found out about its holder.
enum class HolderKind {
  OurUser,         // a listening holder of the same user: an instance runs
  OtherOrUnknown,  // another user's, or one that cannot be verified
  NotListening,    // bound but not listening (yet): ask again shortly
  Gone,            // the name was freed meanwhile: try to claim it again
};

// The X display with a trailing screen number dropped (":0.1" -> ":0"), so
// that every screen of one X server is one scope.
std::string DisplayScope(std::string_view display);

// The abstract-namespace name (without its leading NUL) of one alternative
// of the scope of `uid` on `display`.
std::string InstanceName(uid_t uid, std::string_view display, int alternative);

// The user that owns the other end of a connected unix socket, as the kernel
// recorded it (SO_PEERCRED); nothing when it cannot be read.
std::optional<uid_t> PeerUid(int fd);

// What a non-blocking connect to a name in use tells about its holder: the
// connect's errno (0 on success) and, after a successful connect, the
// holder's user as read back with PeerUid.
HolderKind ClassifyHolder(int connectErrno, std::optional<uid_t> holderUid, uid_t self);

// Holds the name of this process's scope for as long as it lives.
class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when an instance of the same user on the same display already
  // holds the scope. Otherwise claims a name of the scope (when one can be
  // had) and keeps it until this object goes; later calls give the same
  // answer without asking again.
  bool PrevInstance(uid_t uid, std::string_view display);

  // True while this object holds a name.
  bool Holds() const { return fd_ >= 0; }

 private:
  std::optional<bool> answer_;
  int fd_ = -1;
};

}  // namespace tovarin
