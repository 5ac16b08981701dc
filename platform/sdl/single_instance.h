// The previous-instance test of the real backend: names in the abstract
// unix-socket namespace that each running saver holds for its whole life,
// found again through the kernel's own list of sockets (sock_diag), which
// tells each name's user as the kernel recorded it.
//
// Checklist of what it supports:
//  - no file: the names vanish with the process, also after a crash or
//    SIGKILL, so a killed instance never blocks the next start
//  - one scope per user and X display, however DISPLAY spells the display
//    (":0", ":0.1", "unix:0.0" and ":00" are one); under a host
//    (XSCREENSAVER_WINDOW), one scope per host window, apart from the
//    saver started by hand
//  - two starts at the same moment: exactly one runs. Each start first
//    shows that it is choosing, then takes a ticket with a random token,
//    waits until no other start of its user is still choosing, and runs
//    only when it holds the lowest ticket of the scope; a start that finds
//    a ticket already there ends
//  - other users: their sockets never count, whatever names they hold
//    (they cannot guess a token before it is bound, and the kernel tells
//    their sockets apart), nothing is ever connected to, so a full
//    connection queue changes nothing, and the wait is for the user's own
//    starts only
//  - the holding sockets are close-on-exec
//  - where the kernel's list cannot be read, the saver runs
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovarin {

// The X display as a scope: the server that the name reaches, with the
// screen number dropped. The local server (no host, or the host "unix")
// is ":N"; a leading zero of the display number counts for nothing; other
// host names stay as they are ("localhost:10" is a forwarded display, not
// ":10"); a text that is no display name stays as it stands.
std::string DisplayScope(std::string_view display);

// The whole scope: the display's, and under a host the host's window,
// named by its id as a number ("0x2a" and "42" are one window); a value
// that is no window id stands as it is.
std::string InstanceScope(std::string_view display, std::optional<std::string_view> hostWindow);

// The prefix that all names of a scope of the user begin with (without the
// abstract namespace's leading NUL); choosing and ticket names follow it.
std::string ScopePrefix(uid_t uid, std::string_view scope);
inline constexpr std::string_view kChoosingPart = "c/";
inline constexpr std::string_view kTicketPart = "t/";

// One listening socket that the kernel lists: its abstract name (without
// the leading NUL) and its user.
struct ListedName {
  std::string name;
  uid_t uid;
};

// The kernel's list of every listening socket whose abstract name begins
// with `prefix`; nothing when the list cannot be read.
std::optional<std::vector<ListedName>> ListListeningNames(std::string_view prefix);

// True when a start of `self`'s other than the one named `own` is still
// choosing in the scope of `prefix`.
bool OtherStartChoosing(const std::vector<ListedName>& listed, std::string_view prefix, uid_t self,
                        std::string_view own);

// True when `self` holds a ticket of the scope that ranks before `own`
// (every ticket does when `own` is empty).
bool TicketBefore(const std::vector<ListedName>& listed, std::string_view prefix, uid_t self,
                  std::string_view own);

// Holds a ticket of this process's scope for as long as it lives.
class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when an instance of the same user already holds the scope of
  // `display` (and of the host's window, when there is one). Otherwise
  // holds the scope until this object goes; later calls give the same
  // answer without asking again.
  bool PrevInstance(uid_t uid, std::string_view display,
                    std::optional<std::string_view> hostWindow = std::nullopt);

  // True while this object holds a ticket.
  bool Holds() const { return fd_ >= 0; }

 private:
  bool Decide(uid_t uid, const std::string& prefix);

  std::optional<bool> answer_;
  int fd_ = -1;
};

}  // namespace tovarin
