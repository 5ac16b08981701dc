// The X backend's scope of the previous-instance lock: one per X server,
// however DISPLAY spells it, and one per host window under a host; the lock
// itself (posix/instance.h) holds what the scope names.
#include "platform/x11/instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/instance.h"
#include "tests/unit/temp_folder.h"

namespace tovarin {
namespace {

// The one place of a private folder: tests never meet the real lock folder.
std::vector<LockPlace> Only(const std::string& path) { return {{path, false}}; }

// Every spelling that reaches one X server is one scope: the local server
// by the number that the X library connects to, whatever it tolerates
// around it; TCP displays by host and number; a name that reaches no
// server stays as it stands.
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
      // What the X library reads as display 341, and so reaches its server.
      {": 341", ":341"},
      {":+341", ":341"},
      {"unix/:341", ":341"},
      {"unix/unix:341", ":341"},
      {"unix/localhost:341", ":341"},  // the protocol "unix" is the local socket, whatever the host
      {":4294967637", ":341"},         // 2^32 + 341: the library's number wraps
      {":341.+1", ":341"},
      // TCP: another server than the local one; a host name knows no case.
      {"localhost:10.0", "localhost:10"},
      {"LocalHost:010", "localhost:10"},
      {"tcp/localhost:10", "localhost:10"},
      {"inet6/localhost:10", "localhost:10"},
      {"host.example:1", "host.example:1"},
      {"[::1]:3", "[::1]:3"},
      {"node::0", "node::0"},  // DECnet's spelling: the library tries a host "node:"
      // Names that reach no server.
      {"tcp/:10", "tcp/:10"},
      {"ftp/:10", "ftp/:10"},
      {"ftp/host:10", "ftp/host:10"},
      {":1.x", ":1.x"},
      {":1.", ":1."},
      {":341 ", ":341 "},
      {":0x10", ":0x10"},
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
  EXPECT_EQ(InstanceScope(": 5", "0x2a"), InstanceScope(":5", "0x2a"));
  EXPECT_NE(InstanceScope(":5", "0x2a"), byHand);
  EXPECT_NE(InstanceScope(":5", "0x2a"), InstanceScope(":5", "0x2b"));
  EXPECT_NE(InstanceScope(":5", "0x2a"), InstanceScope(":6", "0x2a"));
  EXPECT_NE(InstanceScope(":5", "garbage"), byHand);
  EXPECT_NE(InstanceScope(":5", ""), byHand);
}

// The first holder runs; a second one of the same scope sees it, however
// the display is spelled; another display or a host's window does not;
// once the first is gone, the scope is free again.
TEST(SingleInstance, SecondHolderSeesTheFirst) {
  TempFolder folder("tovarin-instance-test-");
  const std::string display = ":341";
  auto first = std::make_unique<SingleInstance>(Only(folder.path()));
  EXPECT_FALSE(first->PrevInstance(getuid(), InstanceScope(display)));
  EXPECT_TRUE(first->Holds());
  EXPECT_FALSE(first->PrevInstance(getuid(), InstanceScope(display))) << "the same answer when asked again";

  for (const char* spelling :
       {":341.1", "unix:341.0", ":0341", ": 341", ":+341", "unix/:341", ":4294967637"}) {
    SingleInstance second(Only(folder.path()));
    EXPECT_TRUE(second.PrevInstance(getuid(), InstanceScope(spelling))) << spelling;
    EXPECT_FALSE(second.Holds());
  }
  for (const char* other : {":3410", ":342", "localhost:341"}) {
    SingleInstance otherServer(Only(folder.path()));
    EXPECT_FALSE(otherServer.PrevInstance(getuid(), InstanceScope(other))) << other;
  }
  SingleInstance hosted(Only(folder.path()));
  EXPECT_FALSE(hosted.PrevInstance(getuid(), InstanceScope(display, "0x400001")))
      << "a host's window is a scope of its own";

  first.reset();
  SingleInstance afterwards(Only(folder.path()));
  EXPECT_FALSE(afterwards.PrevInstance(getuid(), InstanceScope(display)));
  EXPECT_TRUE(afterwards.Holds());
}

// Under a host: one saver per host window, any number of windows at once,
// beside a saver started by hand.
TEST(SingleInstance, OnePerHostWindow) {
  TempFolder folder("tovarin-instance-test-");
  SingleInstance byHand(Only(folder.path()));
  EXPECT_FALSE(byHand.PrevInstance(getuid(), ":7"));
  std::vector<std::unique_ptr<SingleInstance>> savers;
  for (const char* window : {"0x400001", "0x400002", "0x600007"}) {
    savers.push_back(std::make_unique<SingleInstance>(Only(folder.path())));
    EXPECT_FALSE(savers.back()->PrevInstance(getuid(), InstanceScope(":7", window))) << window;
  }
  SingleInstance again(Only(folder.path()));
  EXPECT_TRUE(again.PrevInstance(getuid(), InstanceScope(":7", "4194305"))) << "0x400001 written in decimal";
}

}  // namespace
}  // namespace tovarin
