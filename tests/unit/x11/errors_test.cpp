// How the real backend ends when things go wrong around it: a display name
// quoted so that its message stays one line, the timer that gives up on a
// display that does not answer, and the leak check before the immediate
// exit in sanitizer builds.
#include "platform/x11/errors.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/process_end.h"
#include "platform/x11/display.h"
#include "platform/x11/x11_platform.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOVARIN_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVARIN_TEST_LEAK_CHECK 1
#endif
#endif

namespace tovarin {
namespace {

struct QuoteCase {
  std::string name;
  std::string quoted;
};

// Printable ASCII stands as it is; quotes and backslashes are escaped; line
// breaks, terminal controls and bytes above 0x7E become \xNN; a name longer
// than 200 bytes is cut and its length told.
TEST(QuoteDisplayName, EscapesAndCuts) {
  const std::vector<QuoteCase> cases = {
      {":0", R"(":0")"},
      {"", R"("")"},
      {"host.example:10.0", R"("host.example:10.0")"},
      {":0\nsecond line", R"(":0\x0asecond line")"},
      {"\x1b[2J\r", R"("\x1b[2J\x0d")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\xff\xfe:1", R"("\xff\xfe:1")"},
      {"\xc3\xa9\x7f", R"("\xc3\xa9\x7f")"},
      {std::string("\0:1", 3), R"("\x00:1")"},
      {std::string(200, 'x'), "\"" + std::string(200, 'x') + "\""},
      {std::string(201, 'x'), "\"" + std::string(200, 'x') + "\"... (201 bytes)"},
      {std::string(100000, 'y') + ":0", "\"" + std::string(200, 'y') + "\"... (100002 bytes)"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(QuoteDisplayName(c.name), c.quoted) << c.name.size() << " bytes";
  }
}

// However hostile the name, the quoted form has no byte below 0x20 or above
// 0x7E, so it cannot break the line or drive a terminal.
TEST(QuoteDisplayName, EveryByteValueStaysPrintable) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  const std::string quoted = QuoteDisplayName(every);
  for (const char c : quoted) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_TRUE(byte >= 0x20 && byte < 0x7F) << static_cast<int>(byte);
  }
}

// A display that does not answer while it is opened is given up: one line
// that names it, exit code 1, even while the program waits in a system call.
TEST(DisplayFaultsDeathTest, OpenTimerGivesUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const DisplayOpenTimer timer(":4088", 1);
        for (int i = 0; i < 100; ++i) sleep(1);
      },
      ::testing::ExitedWithCode(1), "^tovarin: display \":4088\" does not answer \\(gave up after 1 s\\)\n$");
  EXPECT_EXIT(
      {
        const DisplayOpenTimer timer(nullptr, 1);
        for (int i = 0; i < 100; ++i) sleep(1);
      },
      ::testing::ExitedWithCode(1), "^tovarin: the display does not answer \\(gave up after 1 s\\)\n$");
  // The longest name, every byte escaped, still makes the whole line.
  const std::string hostile(300, '\x01');
  EXPECT_EXIT(
      {
        const DisplayOpenTimer timer(hostile.c_str(), 1);
        for (int i = 0; i < 100; ++i) sleep(1);
      },
      ::testing::ExitedWithCode(1),
      "^tovarin: display \"(\\\\x01){200}\"\\.\\.\\. \\(300 bytes\\) does not answer \\(gave up after 1 "
      "s\\)\n$");
}

// A timer that goes before its time leaves nothing armed and gives SIGALRM
// back the action it had.
TEST(DisplayFaults, OpenTimerDisarmsAndRestores) {
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGALRM, nullptr, &before), 0);
  { const DisplayOpenTimer timer(":0", 1); }
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGALRM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(alarm(0), 0u) << "the timer was left armed";
}

// A block of a size that nothing else uses, lost on purpose. It is lost on
// a thread that has ended before the check, so that its address is left in
// no register and on no stack that the check reads: a copy left behind on
// the test's own stack, where a later call's frame happens not to write,
// would make the block look reachable.
constexpr std::size_t kLostBytes = 12345;
[[gnu::noinline]] void LoseABlock() {
  std::thread([] {
    void* volatile block = std::malloc(kLostBytes);
    static_cast<void>(block);
  }).join();
}

// Ending at once skips the sanitizer's exit-time leak check, so End runs it
// first: memory that the program lost is reported and the exit code is not
// 0. A normal build just ends with 0 and says nothing.
TEST(ProcessEndDeathTest, EndReportsLostMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char name[] = "tovarin";
  char* argv[] = {name, nullptr};
#if defined(TOVARIN_TEST_LEAK_CHECK)
  EXPECT_EXIT(
      {
        X11Platform platform(1, argv);
        LoseABlock();
        platform.End();
      },
      [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
      "LeakSanitizer: detected memory leaks.*Direct leak of 12345 byte");
#else
  EXPECT_EXIT(
      {
        X11Platform platform(1, argv);
        LoseABlock();
        platform.End();
      },
      ::testing::ExitedWithCode(0), "^$");
#endif
}

// Without a leak, End ends with the code it is given and reports nothing,
// in every build.
TEST(ProcessEndDeathTest, NoLeakNoReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EndProcess(0), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(EndProcess(3), ::testing::ExitedWithCode(3), "^$");
}

}  // namespace
}  // namespace tovarin
