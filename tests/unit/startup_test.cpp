#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "startup/module1.h"

namespace tovarin {
namespace {

// How a run of Main ended, seen from outside.
struct Outcome {
  bool endedAtOnce = false;
  std::vector<std::string> messages;
  bool windowLoaded = false;
};

Outcome RunMain(FakePlatform& fake) {
  Outcome outcome;
  // A saver that is loaded stops at its first pump: a key ends it.
  fake.PostKeyDown();
  try {
    Main(fake);
  } catch (const Ended&) {
    outcome.endedAtOnce = true;
  }
  outcome.messages = fake.messages;
  outcome.windowLoaded = fake.CountCalls("CreateSaverWindow") > 0;
  return outcome;
}

enum class Expect { About, Password, Silent, Saver };

struct DispatchCase {
  const char* commandLine;
  Expect expect;
};

// Only the first two characters count, case folded, tested in the order
// /A, /C, /P, no switch; anything else runs the saver.
TEST(Main, DispatchesOnTheFirstTwoCharacters) {
  const DispatchCase cases[] = {
      {"", Expect::About},          {"/c", Expect::About},        {"/C", Expect::About},
      {"/c:123", Expect::About},    {"/C 123", Expect::About},    {"/cx", Expect::About},
      {"/p 123", Expect::Silent},   {"/P", Expect::Silent},       {"/p", Expect::Silent},
      {"/a 123", Expect::Password}, {"/a", Expect::Password},     {"/A", Expect::Password},
      {"/S", Expect::Saver},        {"/s", Expect::Saver},        {"-s", Expect::Saver},
      {"x", Expect::Saver},         {"s/c", Expect::Saver},       {"/", Expect::Saver},
      {"c", Expect::Saver},         {"x/c", Expect::Saver},       {" /c", Expect::Saver},
      {"--root", Expect::Saver},    {"/\xC3\xA1", Expect::Saver}, {"\xFF/c", Expect::Saver},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(std::string("command line: '") + c.commandLine + "'");
    FakePlatform fake;
    fake.commandLine = c.commandLine;
    const Outcome outcome = RunMain(fake);
    switch (c.expect) {
      case Expect::About:
        EXPECT_FALSE(outcome.endedAtOnce);  // Main returns after OK
        EXPECT_EQ(outcome.messages, std::vector<std::string>{"Tovarin\r\nby Selbrik"});
        EXPECT_FALSE(outcome.windowLoaded);
        break;
      case Expect::Password:
        EXPECT_TRUE(outcome.endedAtOnce);
        EXPECT_EQ(outcome.messages, std::vector<std::string>{"パスワードには対応していません"});
        EXPECT_FALSE(outcome.windowLoaded);
        // Nothing runs after the end: the box was the last thing before it.
        EXPECT_EQ(fake.calls.back(), "End");
        break;
      case Expect::Silent:
        EXPECT_TRUE(outcome.endedAtOnce);
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_FALSE(outcome.windowLoaded);
        break;
      case Expect::Saver:
        EXPECT_TRUE(outcome.endedAtOnce);  // ended by the key, from the window
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_TRUE(outcome.windowLoaded);
        break;
    }
  }
}

// Beside a running instance every switch ends at once, before the command
// line is read and without showing anything.
TEST(Main, EndsAtOnceBesideARunningInstance) {
  for (const char* commandLine : {"", "/c", "/C", "/a", "/p", "/s", "x"}) {
    SCOPED_TRACE(commandLine);
    FakePlatform fake;
    fake.prevInstance = true;
    fake.commandLine = commandLine;
    const Outcome outcome = RunMain(fake);
    EXPECT_TRUE(outcome.endedAtOnce);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"PrevInstance", "End"}));
  }
}

}  // namespace
}  // namespace tovarin
