// The previous-instance test: names in the abstract unix-socket namespace,
// scoped per user and display, and only believed when the holder is ours.
#include "platform/sdl/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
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

// A socket bound to one name of a scope, not yet listening.
int BindName(const std::string& name, int type = SOCK_STREAM) {
  const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The scope's text: ":0" and ":0.0" are one display, other texts are kept.
TEST(SingleInstance, DisplayScope) {
  EXPECT_EQ(DisplayScope(":0"), ":0");
  EXPECT_EQ(DisplayScope(":0.0"), ":0");
  EXPECT_EQ(DisplayScope(":12.3"), ":12");
  EXPECT_EQ(DisplayScope("localhost:10.0"), "localhost:10");
  EXPECT_EQ(DisplayScope("host.example:1"), "host.example:1");
  EXPECT_EQ(DisplayScope(":1.x"), ":1.x");
  EXPECT_EQ(DisplayScope(":1."), ":1.");
  EXPECT_EQ(DisplayScope(""), "");
}

// Names differ by user, by display and by alternative, and fit a socket
// address; the screens of one display share a name.
TEST(SingleInstance, NamesPerUserAndDisplay) {
  const std::string base = InstanceName(1000, ":0", 0);
  EXPECT_EQ(base, InstanceName(1000, ":0.0", 0));
  EXPECT_NE(base, InstanceName(1001, ":0", 0));
  EXPECT_NE(base, InstanceName(1000, ":1", 0));
  EXPECT_NE(base, InstanceName(1000, "", 0));
  EXPECT_NE(base, InstanceName(1000, ":0", 1));
  EXPECT_NE(InstanceName(1000, ":0", 1), InstanceName(1000, ":0", 2));
  EXPECT_LT(InstanceName(4294967294u, std::string(500, 'x'), 3).size(), sizeof(sockaddr_un{}.sun_path) - 1);
  EXPECT_EQ(base.find('\0'), std::string::npos);
}

// Only a holder that answered and is of our own user counts as an instance.
TEST(SingleInstance, ClassifyHolder) {
  struct Case {
    int error;
    std::optional<uid_t> holder;
    HolderKind expected;
  } cases[] = {
      {0, 1000, HolderKind::OurUser},
      {0, 1001, HolderKind::OtherOrUnknown},
      {0, 0, HolderKind::OtherOrUnknown},
      {0, std::nullopt, HolderKind::OtherOrUnknown},
      {ECONNREFUSED, std::nullopt, HolderKind::NotListening},
      {ENOENT, std::nullopt, HolderKind::Gone},
      {EAGAIN, std::nullopt, HolderKind::OtherOrUnknown},
      {EPROTOTYPE, std::nullopt, HolderKind::OtherOrUnknown},
      {EACCES, std::nullopt, HolderKind::OtherOrUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyHolder(c.error, c.holder, 1000), c.expected) << c.error;
  }
}

// The kernel's record of a connected socket's other end is read back.
TEST(SingleInstance, PeerUidOfAConnectedSocket) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(PeerUid(pair[0]), getuid());
  close(pair[0]);
  close(pair[1]);
  EXPECT_EQ(PeerUid(-1), std::nullopt);
}

// The first holder runs; a second one of the same user and display sees it;
// a different display or user does not; once the first is gone, the scope
// is free again.
TEST(SingleInstance, SecondHolderSeesTheFirst) {
  const std::string display = PrivateDisplay("second");
  auto first = std::make_unique<SingleInstance>();
  EXPECT_FALSE(first->PrevInstance(getuid(), display));
  EXPECT_TRUE(first->Holds());
  EXPECT_FALSE(first->PrevInstance(getuid(), display)) << "the same answer when asked again";

  SingleInstance second;
  EXPECT_TRUE(second.PrevInstance(getuid(), display));
  EXPECT_FALSE(second.Holds());
  SingleInstance otherScreen;
  EXPECT_TRUE(otherScreen.PrevInstance(getuid(), display + ".1")) << "another screen of the same display";

  SingleInstance otherDisplay;
  EXPECT_FALSE(otherDisplay.PrevInstance(getuid(), display + "1"));
  SingleInstance otherUser;
  EXPECT_FALSE(otherUser.PrevInstance(getuid() + 1, display));

  first.reset();
  SingleInstance afterwards;
  EXPECT_FALSE(afterwards.PrevInstance(getuid(), display));
  EXPECT_TRUE(afterwards.Holds());
}

// The name is held by a close-on-exec socket, so no program that it starts
// inherits it.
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

// Two starts at the same moment: a holder that has bound the name but
// listens only a little later is still recognised.
TEST(SingleInstance, HolderThatListensLateIsRecognised) {
  const std::string display = PrivateDisplay("late");
  const int early = BindName(InstanceName(getuid(), display, 0));
  ASSERT_GE(early, 0);
  std::thread listener([early] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listen(early, 4);
  });
  SingleInstance second;
  const bool seen = second.PrevInstance(getuid(), display);
  listener.join();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(second.Holds());
  close(early);
}

// A name squatted by something that never listens cannot be verified: the
// next name of the scope is taken, and a later start finds that one.
TEST(SingleInstance, UnverifiableHolderIsPassedOver) {
  const std::string display = PrivateDisplay("mute");
  const int squatter = BindName(InstanceName(getuid(), display, 0));
  ASSERT_GE(squatter, 0);
  SingleInstance ours;
  EXPECT_FALSE(ours.PrevInstance(getuid(), display));
  EXPECT_TRUE(ours.Holds());
  EXPECT_LT(BindName(InstanceName(getuid(), display, 1)), 0) << "ours holds the second name";
  SingleInstance next;
  EXPECT_TRUE(next.PrevInstance(getuid(), display)) << "and a later start still finds it";
  close(squatter);
}

// A datagram socket on the name is no holder (stream names are apart).
TEST(SingleInstance, DatagramSocketIsNoHolder) {
  const std::string display = PrivateDisplay("dgram");
  const int squatter = BindName(InstanceName(getuid(), display, 0), SOCK_DGRAM);
  ASSERT_GE(squatter, 0);
  SingleInstance ours;
  EXPECT_FALSE(ours.PrevInstance(getuid(), display));
  EXPECT_LT(BindName(InstanceName(getuid(), display, 0)), 0) << "ours holds the first name";
  close(squatter);
}

// When every name of the scope is squatted, the saver runs all the same.
TEST(SingleInstance, EverythingSquattedStillRuns) {
  const std::string display = PrivateDisplay("all");
  std::vector<int> squatters;
  for (int alternative = 0; alternative < kInstanceNameAlternatives; ++alternative) {
    squatters.push_back(BindName(InstanceName(getuid(), display, alternative)));
    ASSERT_GE(squatters.back(), 0);
  }
  SingleInstance ours;
  EXPECT_FALSE(ours.PrevInstance(getuid(), display));
  EXPECT_FALSE(ours.Holds());
  for (int fd : squatters) close(fd);
}

// A listener of another user on our name does not make us believe that an
// instance runs (needs root, to be that other user).
TEST(SingleInstance, AnotherUsersListenerIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const std::string display = PrivateDisplay("foreign");
  const std::string name = InstanceName(getuid(), display, 0);
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other user: listens on our name until told to stop.
    char byte = 0;
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    const int fd = BindName(name);
    if (fd < 0 || listen(fd, 4) != 0) _exit(3);
    if (write(ready[1], "r", 1) != 1) _exit(4);
    if (read(release[0], &byte, 1) < 0) _exit(5);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  SingleInstance ours;
  EXPECT_FALSE(ours.PrevInstance(getuid(), display));
  EXPECT_TRUE(ours.Holds());
  SingleInstance next;
  EXPECT_TRUE(next.PrevInstance(getuid(), display)) << "our own holder of the next name is found";
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace
}  // namespace tovarin
