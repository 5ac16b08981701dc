// The previous-instance test: names in the abstract unix-socket namespace,
// scoped per user and display (or host window), found again through the
// kernel's list of sockets, and only counted when the kernel says they are
// the user's own.
#include "platform/sdl/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tovarin {
namespace {

// A display name that no other test (and no real session) uses, so that
// tests running side by side never meet.
std::string PrivateDisplay(const char* what) {
  return "test-" + std::to_string(getpid()) + "-" + what + ":0";
}

// The prefix of the names of a private display's scope for our own user.
std::string PrivatePrefix(const std::string& display) {
  return ScopePrefix(getuid(), InstanceScope(display, std::nullopt));
}

// The socket address of an abstract name, and its length.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// A socket bound to a name, listening when asked to; -1 when the name is taken.
int BindName(const std::string& name, int type = SOCK_STREAM, bool listening = false) {
  const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  const socklen_t length = AbstractAddress(name, address);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      (listening && listen(fd, 4) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The scope's display part: every spelling of one server's display is one
// scope, screens included; other texts are kept as they stand.
TEST(SingleInstance, DisplayScope) {
  struct Case {
    const char* display;
    const char* scope;
  } cases[] = {
      {":0", ":0"},
      {":0.0", ":0"},
      {":12.3", ":12"},
      {":300", ":300"},
      {"unix:300.0", ":300"},
      {":300.1", ":300"},
      {"unix:300", ":300"},
      {":0300", ":300"},
      {":00", ":0"},
      {"localhost:10.0", "localhost:10"},  // a forwarded display is another server
      {"host.example:1", "host.example:1"},
      {"node::0", "node::0"},  // DECnet
      {":1.x", ":1.x"},
      {":1.", ":1."},
      {":", ":"},
      {":x", ":x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayScope(c.display), c.scope) << c.display;
}

// Under a host the host's window is part of the scope, however its id is
// written; the saver started by hand has a scope of its own.
TEST(SingleInstance, InstanceScopePerHostWindow) {
  const std::string byHand = InstanceScope(":5", std::nullopt);
  EXPECT_EQ(byHand, ":5");
  EXPECT_EQ(InstanceScope("unix:5.0", "0x2a"), InstanceScope(":5", "42"));
  EXPECT_EQ(InstanceScope(":5", "0X2A"), InstanceScope(":5", "0x2a"));
  EXPECT_NE(InstanceScope(":5", "0x2a"), byHand);
  EXPECT_NE(InstanceScope(":5", "0x2a"), InstanceScope(":5", "0x2b"));
  EXPECT_NE(InstanceScope(":5", "0x2a"), InstanceScope(":6", "0x2a"));
  EXPECT_NE(InstanceScope(":5", "garbage"), byHand);
  EXPECT_NE(InstanceScope(":5", ""), byHand);
}

// Prefixes differ by user and by scope, and leave room for a token in a
// socket address.
TEST(SingleInstance, PrefixesPerUserAndScope) {
  const std::string base = ScopePrefix(1000, ":0");
  EXPECT_NE(base, ScopePrefix(1001, ":0"));
  EXPECT_NE(base, ScopePrefix(1000, ":1"));
  EXPECT_NE(base, ScopePrefix(1000, ""));
  EXPECT_EQ(base.find('\0'), std::string::npos);
  const std::string longest =
      ScopePrefix(4294967294u, std::string(500, 'x')) + std::string(kTicketPart) + "0123456789abcdef";
  EXPECT_LT(longest.size(), sizeof(sockaddr_un{}.sun_path) - 1);
}

// The two rules of a start, on lists as the kernel gives them: only the
// user's own names count; a ticket ranks by its token.
TEST(SingleInstance, ChoosingAndTicketRules) {
  const std::string p = "tovarin/7/00/";
  const std::string mine = p + "t/5555555555555555";
  const std::string choosing = p + "c/1111111111111111";
  struct Case {
    std::vector<ListedName> listed;
    bool otherChoosing;
    bool ticketBefore;
    bool anyTicket;
  } cases[] = {
      {{}, false, false, false},
      {{{mine, 7}}, false, false, true},
      {{{mine, 7}, {choosing, 7}}, false, false, true},  // our own choosing name
      {{{p + "c/2222222222222222", 7}}, true, false, false},
      {{{p + "c/2222222222222222", 8}}, false, false, false},  // another user's never waits us
      {{{p + "t/0000000000000000", 7}}, false, true, true},
      {{{p + "t/0000000000000000", 8}}, false, false, false},  // another user's never counts
      {{{p + "t/ffffffffffffffff", 7}}, false, false, true},
      {{{p + "t/0", 7}}, false, false, true},                           // not a token of ours
      {{{"tovarin/7/01/t/0000000000000000", 7}}, false, false, false},  // another scope
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(OtherStartChoosing(c.listed, p, 7, choosing), c.otherChoosing) << i;
    EXPECT_EQ(TicketBefore(c.listed, p, 7, mine), c.ticketBefore) << i;
    EXPECT_EQ(TicketBefore(c.listed, p, 7, {}), c.anyTicket) << i;
  }
}

// The kernel's list holds a listening socket of ours with our user, and
// neither a socket that only bound its name nor a datagram socket.
TEST(SingleInstance, ListShowsListenersWithTheirUser) {
  const std::string prefix = PrivatePrefix(PrivateDisplay("list"));
  const int listening = BindName(prefix + "t/a", SOCK_STREAM, true);
  const int bound = BindName(prefix + "t/b");
  const int datagram = BindName(prefix + "t/c", SOCK_DGRAM);
  ASSERT_GE(listening, 0);
  ASSERT_GE(bound, 0);
  ASSERT_GE(datagram, 0);
  const auto listed = ListListeningNames(prefix);
  ASSERT_TRUE(listed.has_value()) << "the kernel's socket list (sock_diag) cannot be read";
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, prefix + "t/a");
  EXPECT_EQ((*listed)[0].uid, getuid());
  for (int fd : {listening, bound, datagram}) close(fd);
}

// The first holder runs; a second one of the same user and display sees
// it, however the display is spelled; another display, another user or a
// host's window does not; once the first is gone, the scope is free again.
TEST(SingleInstance, SecondHolderSeesTheFirst) {
  const std::string number = std::to_string(100000 + getpid() % 100000);
  const std::string display = ":" + number;
  auto first = std::make_unique<SingleInstance>();
  EXPECT_FALSE(first->PrevInstance(getuid(), display));
  EXPECT_TRUE(first->Holds());
  EXPECT_FALSE(first->PrevInstance(getuid(), display)) << "the same answer when asked again";

  for (const std::string& spelling : {display, display + ".1", "unix:" + number + ".0", ":0" + number}) {
    SingleInstance second;
    EXPECT_TRUE(second.PrevInstance(getuid(), spelling)) << spelling;
    EXPECT_FALSE(second.Holds());
  }
  SingleInstance otherDisplay;
  EXPECT_FALSE(otherDisplay.PrevInstance(getuid(), display + "1"));
  SingleInstance otherUser;
  EXPECT_FALSE(otherUser.PrevInstance(getuid() + 1, display));
  SingleInstance hosted;
  EXPECT_FALSE(hosted.PrevInstance(getuid(), display, "0x400001")) << "a host's window is a scope of its own";

  first.reset();
  SingleInstance afterwards;
  EXPECT_FALSE(afterwards.PrevInstance(getuid(), display));
  EXPECT_TRUE(afterwards.Holds());
}

// Under a host: one saver per host window, any number of windows at once,
// beside a saver started by hand.
TEST(SingleInstance, OnePerHostWindow) {
  const std::string display = PrivateDisplay("hosts");
  SingleInstance byHand;
  EXPECT_FALSE(byHand.PrevInstance(getuid(), display));
  std::vector<std::unique_ptr<SingleInstance>> savers;
  for (const char* window : {"0x400001", "0x400002", "0x600007"}) {
    savers.push_back(std::make_unique<SingleInstance>());
    EXPECT_FALSE(savers.back()->PrevInstance(getuid(), display, window)) << window;
  }
  SingleInstance again;
  EXPECT_TRUE(again.PrevInstance(getuid(), display, "4194305")) << "0x400001 written in decimal";
}

// The ticket is held by a close-on-exec socket, so no program that the
// saver starts inherits it, and it is the one socket left listening.
TEST(SingleInstance, HolderIsCloseOnExec) {
  const std::string display = PrivateDisplay("cloexec");
  SingleInstance holder;
  ASSERT_FALSE(holder.PrevInstance(getuid(), display));
  int flagged = 0;
  int sockets = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &type, &size) != 0 || type == 0) continue;
    ++sockets;
    if (fcntl(fd, F_GETFD) & FD_CLOEXEC) ++flagged;
  }
  EXPECT_EQ(sockets, 1);
  EXPECT_EQ(flagged, 1);
}

// A start of ours that is still choosing when we look is waited for: when
// it then takes a lower ticket it runs and we do not; with a higher one we
// run.
TEST(SingleInstance, StartThatIsChoosingIsWaitedFor) {
  for (const char* token : {"0000000000000000", "ffffffffffffffff"}) {
    const std::string display = PrivateDisplay(token);
    const std::string prefix = PrivatePrefix(display);
    const int choosing = BindName(prefix + "c/1234123412341234", SOCK_STREAM, true);
    ASSERT_GE(choosing, 0);
    int ticket = -1;
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ticket = BindName(prefix + "t/" + token, SOCK_STREAM, true);
      close(choosing);
    });
    SingleInstance ours;
    const bool seen = ours.PrevInstance(getuid(), display);
    other.join();
    ASSERT_GE(ticket, 0);
    const bool lower = token[0] == '0';
    EXPECT_EQ(seen, lower) << token;
    EXPECT_EQ(ours.Holds(), !lower) << token;
    close(ticket);
  }
}

// Many starts at the same moment, again and again: exactly one runs.
TEST(SingleInstance, SimultaneousStartsLeaveExactlyOne) {
  constexpr int kStarts = 6;
  for (int round = 0; round < 20; ++round) {
    const std::string display = PrivateDisplay(("together" + std::to_string(round)).c_str());
    std::latch go(kStarts);
    std::vector<std::unique_ptr<SingleInstance>> starts;
    for (int i = 0; i < kStarts; ++i) starts.push_back(std::make_unique<SingleInstance>());
    std::atomic<int> running{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kStarts; ++i) {
      threads.emplace_back([&, i] {
        go.arrive_and_wait();
        if (!starts[i]->PrevInstance(getuid(), display)) ++running;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(running.load(), 1) << "round " << round;
  }
}

// Names that only look like ours (bound but not listening, datagram
// sockets, our tokens' format) never count and never block.
TEST(SingleInstance, LookalikeNamesDoNotCount) {
  const std::string display = PrivateDisplay("lookalike");
  const std::string prefix = PrivatePrefix(display);
  std::vector<int> squatters = {
      BindName(prefix + "t/0000000000000000"),
      BindName(prefix + "t/0000000000000001", SOCK_DGRAM),
      BindName(prefix + "c/0000000000000000"),
  };
  for (int fd : squatters) ASSERT_GE(fd, 0);
  SingleInstance ours;
  EXPECT_FALSE(ours.PrevInstance(getuid(), display));
  EXPECT_TRUE(ours.Holds());
  SingleInstance next;
  EXPECT_TRUE(next.PrevInstance(getuid(), display)) << "and a later start still finds it";
  for (int fd : squatters) close(fd);
}

// The holder's connection queue filled by anyone changes nothing: no start
// ever connects to it.
TEST(SingleInstance, FullConnectionQueueChangesNothing) {
  const std::string display = PrivateDisplay("queue");
  const std::string prefix = PrivatePrefix(display);
  SingleInstance ours;
  ASSERT_FALSE(ours.PrevInstance(getuid(), display));
  const auto listed = ListListeningNames(prefix);
  ASSERT_TRUE(listed && listed->size() == 1);
  std::vector<int> callers;
  for (int i = 0; i < 64; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t length = AbstractAddress((*listed)[0].name, address);
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    callers.push_back(fd);
    if (result != 0 && errno == EAGAIN) break;
  }
  ASSERT_LT(callers.size(), 64u) << "the queue did not fill";
  SingleInstance next;
  EXPECT_TRUE(next.PrevInstance(getuid(), display));
  for (int fd : callers) close(fd);
}

// Another user who listens on every name of our scope that can be known
// beforehand (the lowest ticket, a choosing name that never goes) neither
// makes us believe that an instance runs nor makes two run (needs root, to
// be that other user).
TEST(SingleInstance, AnotherUsersNamesDoNotCount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const std::string display = PrivateDisplay("foreign");
  const std::string prefix = PrivatePrefix(display);
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other user: listens on our names until told to stop.
    char byte = 0;
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    for (const char* part : {"t/0000000000000000", "c/0000000000000000"}) {
      if (BindName(prefix + part, SOCK_STREAM, true) < 0) _exit(3);
    }
    if (write(ready[1], "r", 1) != 1) _exit(4);
    if (read(release[0], &byte, 1) < 0) _exit(5);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  auto ours = std::make_unique<SingleInstance>();
  EXPECT_FALSE(ours->PrevInstance(getuid(), display));
  EXPECT_TRUE(ours->Holds());
  SingleInstance next;
  EXPECT_TRUE(next.PrevInstance(getuid(), display)) << "our own holder is found";
  ours.reset();
  SingleInstance afterwards;
  EXPECT_FALSE(afterwards.PrevInstance(getuid(), display)) << "and once it is gone, nothing else counts";
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace
}  // namespace tovarin
