#include "platform/sdl/single_instance.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/sdl/host_window.h"

namespace tovarin {

namespace {

// How long a start waits at most for other starts of its user that are
// choosing. Each chooses within microseconds when it runs, but on a busy
// machine (or under a sanitizer) a start can be held for a long while
// between taking its choosing name and its ticket: one that stopped waiting
// for it then would run beside it. Only a start that was stopped half-way
// (SIGSTOP) is waited for this long.
constexpr auto kChoosingPatience = std::chrono::seconds(2);
constexpr long kChoosingPauseNs = 1'000'000;
// How many fresh tokens are tried when a name is somehow in use.
constexpr int kTokenAttempts = 8;
// The kernel's socket state for a listening socket.
constexpr unsigned kListenState = 10;  // TCP_LISTEN

// The 64-bit FNV-1a hash: short, stable names for any scope text.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// True when the text is one or more decimal digits.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A random token as 16 hexadecimal digits: the kernel's random source, or
// the clock and the process id where it has nothing to give yet.
std::string RandomToken() {
  std::uint64_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    value = Fnv1a(std::to_string(now.tv_sec) + "." + std::to_string(now.tv_nsec) + "/" +
                  std::to_string(getpid()));
  }
  char token[17];
  std::snprintf(token, sizeof token, "%016llx", static_cast<unsigned long long>(value));
  return token;
}

// A listening socket on the abstract name, close-on-exec; -1 when the name
// is in use or no socket can be had. Nothing ever connects to it: it is
// only ever seen in the kernel's list.
int Listen(const std::string& name) {
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path[0] stays NUL: the abstract namespace. Names are short, so they fit.
  const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || listen(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Listens on the name of `part` with a fresh token; the name taken is
// handed back in `name`.
int ListenWithToken(const std::string& prefix, std::string_view part, std::string& name) {
  for (int attempt = 0; attempt < kTokenAttempts; ++attempt) {
    name = prefix + std::string(part) + RandomToken();
    const int fd = Listen(name);
    if (fd >= 0) return fd;
  }
  name.clear();
  return -1;
}

// Waits a moment between two looks at starts that are choosing.
void PauseBriefly() {
  timespec pause{0, kChoosingPauseNs};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Reads the name and the user out of one message of the kernel's list.
std::optional<ListedName> ParseListed(const char* message, std::size_t length) {
  if (length < NLMSG_LENGTH(sizeof(unix_diag_msg))) return std::nullopt;
  std::optional<std::string> name;
  std::optional<uid_t> uid;
  std::size_t offset = NLMSG_LENGTH(NLMSG_ALIGN(sizeof(unix_diag_msg)));
  while (offset + sizeof(rtattr) <= length) {
    rtattr attribute;
    std::memcpy(&attribute, message + offset, sizeof attribute);
    if (attribute.rta_len < sizeof attribute || offset + attribute.rta_len > length) break;
    const char* payload = message + offset + RTA_LENGTH(0);
    const std::size_t size = attribute.rta_len - RTA_LENGTH(0);
    if (attribute.rta_type == UNIX_DIAG_NAME && size > 1 && payload[0] == '\0') {
      name.emplace(payload + 1, size - 1);  // abstract: the leading NUL is no part of it
    } else if (attribute.rta_type == UNIX_DIAG_UID && size >= sizeof(std::uint32_t)) {
      std::uint32_t value = 0;
      std::memcpy(&value, payload, sizeof value);
      uid = value;
    }
    offset += RTA_ALIGN(attribute.rta_len);
  }
  if (!name || !uid) return std::nullopt;
  return ListedName{*name, *uid};
}

}  // namespace

// [host]:number[.screen], with "unix" and no host both the local server.
std::string DisplayScope(std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::string(display);
  std::string_view host = display.substr(0, colon);
  if (!host.empty() && host.back() == ':') return std::string(display);  // DECnet's "node::0"
  const std::string_view rest = display.substr(colon + 1);
  const std::size_t dot = rest.find('.');
  std::string_view number = rest.substr(0, dot);
  if (!AllDigits(number)) return std::string(display);
  if (dot != std::string_view::npos && !AllDigits(rest.substr(dot + 1))) return std::string(display);
  number.remove_prefix(std::min(number.find_first_not_of('0'), number.size() - 1));
  if (host == "unix") host = {};
  return std::string(host) + ":" + std::string(number);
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

// "tovarin/<uid>/<scope hash>/".
std::string ScopePrefix(uid_t uid, std::string_view scope) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "tovarin/%lu/%016llx/", static_cast<unsigned long>(uid),
                static_cast<unsigned long long>(Fnv1a(scope)));
  return prefix;
}

// One dump of the kernel's unix sockets in the listening state, with their
// names and users; the filter by name is ours, the kernel has none.
std::optional<std::vector<ListedName>> ListListeningNames(std::string_view prefix) {
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask;
  std::memset(&ask, 0, sizeof ask);
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_UNIX;
  ask.request.udiag_states = 1u << kListenState;
  ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof ask)) {
    close(fd);
    return std::nullopt;
  }
  std::vector<ListedName> listed;
  std::vector<char> space(32768);
  char* const buffer = space.data();
  for (;;) {
    const ssize_t received = recv(fd, buffer, space.size(), 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) break;
    std::size_t offset = 0;
    const auto total = static_cast<std::size_t>(received);
    while (offset + sizeof(nlmsghdr) <= total) {
      nlmsghdr header;
      std::memcpy(&header, buffer + offset, sizeof header);
      if (header.nlmsg_len < sizeof header || offset + header.nlmsg_len > total) break;
      if (header.nlmsg_type == NLMSG_DONE) {
        close(fd);
        return listed;
      }
      if (header.nlmsg_type == NLMSG_ERROR) break;
      if (std::optional<ListedName> one = ParseListed(buffer + offset, header.nlmsg_len)) {
        if (one->name.compare(0, prefix.size(), prefix) == 0) listed.push_back(std::move(*one));
      }
      offset += NLMSG_ALIGN(header.nlmsg_len);
    }
    if (offset + sizeof(nlmsghdr) <= total) break;  // an error, or a message cut short
  }
  close(fd);
  return std::nullopt;
}

// Another choosing name of the scope that is the user's own.
bool OtherStartChoosing(const std::vector<ListedName>& listed, std::string_view prefix, uid_t self,
                        std::string_view own) {
  const std::string choosing = std::string(prefix) + std::string(kChoosingPart);
  for (const ListedName& entry : listed) {
    if (entry.uid == self && entry.name != own && entry.name.compare(0, choosing.size(), choosing) == 0) {
      return true;
    }
  }
  return false;
}

// Tokens have one length, so the order of the names is the order of the tokens.
bool TicketBefore(const std::vector<ListedName>& listed, std::string_view prefix, uid_t self,
                  std::string_view own) {
  const std::string ticket = std::string(prefix) + std::string(kTicketPart);
  for (const ListedName& entry : listed) {
    if (entry.uid != self || entry.name.compare(0, ticket.size(), ticket) != 0) continue;
    if (own.empty() || (entry.name.size() == own.size() && entry.name < own)) return true;
  }
  return false;
}

// Gives the held ticket back.
SingleInstance::~SingleInstance() {
  if (fd_ >= 0) close(fd_);
}

// Asked once; the answer stays.
bool SingleInstance::PrevInstance(uid_t uid, std::string_view display,
                                  std::optional<std::string_view> hostWindow) {
  if (!answer_) answer_ = Decide(uid, ScopePrefix(uid, InstanceScope(display, hostWindow)));
  return *answer_;
}

// Choosing, a look for a ticket, a ticket of its own, the wait for the
// other starts that are choosing, and the last look: the lowest ticket runs.
bool SingleInstance::Decide(uid_t uid, const std::string& prefix) {
  std::string choosingName;
  const int choosing = ListenWithToken(prefix, kChoosingPart, choosingName);
  const std::optional<std::vector<ListedName>> first = ListListeningNames(prefix);
  if (!first) {
    // No list to read: nothing can be known about other instances.
    if (choosing >= 0) close(choosing);
    return false;
  }
  if (TicketBefore(*first, prefix, uid, {})) {
    if (choosing >= 0) close(choosing);
    return true;
  }
  std::string ticketName;
  fd_ = ListenWithToken(prefix, kTicketPart, ticketName);
  if (choosing >= 0) close(choosing);
  if (fd_ < 0) return false;  // no socket to be had: run all the same
  const auto deadline = std::chrono::steady_clock::now() + kChoosingPatience;
  std::optional<std::vector<ListedName>> last = ListListeningNames(prefix);
  while (last && OtherStartChoosing(*last, prefix, uid, choosingName) &&
         std::chrono::steady_clock::now() < deadline) {
    PauseBriefly();
    last = ListListeningNames(prefix);
  }
  if (last && TicketBefore(*last, prefix, uid, ticketName)) {
    close(fd_);
    fd_ = -1;
    return true;
  }
  return false;
}

}  // namespace tovarin
