// Fuzzes the start-up dispatch with arbitrary command lines against the fake
// platform: whatever the bytes, Main does exactly one of its four things,
// the one that the command line's first two characters name, and never
// crashes. The expected outcome is worked out here from the bytes alone,
// with none of the functions under test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fake/fake_platform.h"
#include "startup/module1.h"

namespace {

[[noreturn]] void Fail(const char* why) {
  __builtin_printf("dispatch fuzz: %s\n", why);
  std::abort();
}

// What Main should do with a command line.
enum class Expected { About, Password, EndSilently, Saver };

// The texts of the two message boxes, as the user reads them.
constexpr std::string_view kAboutText = "Tovarin\r\nby Selbrik";
constexpr std::string_view kPasswordText = "パスワードには対応していません";

// Case folding of one byte: the ASCII small letters 0x61 to 0x7A become the
// capitals 0x41 to 0x5A; every other byte (the bytes of characters beyond
// ASCII included) stays as it is.
std::uint8_t Fold(std::uint8_t byte) {
  return byte >= 0x61 && byte <= 0x7A ? static_cast<std::uint8_t>(byte - 0x20) : byte;
}

// The switches are ASCII, two bytes each, so a command line names one exactly
// when its first two bytes, folded, are that switch's bytes; what follows them
// does not count. A command line with no bytes shows the about box; anything
// else (a single character, a character beyond ASCII in either place) runs
// the saver.
Expected ExpectedOutcome(const std::uint8_t* data, std::size_t size) {
  struct Switch {
    std::uint8_t first, second;
    Expected outcome;
  };
  constexpr Switch kSwitches[] = {
      {0x2F, 0x41, Expected::Password},     // "/A"
      {0x2F, 0x43, Expected::About},        // "/C"
      {0x2F, 0x50, Expected::EndSilently},  // "/P"
  };
  if (size == 0) return Expected::About;
  for (const Switch& s : kSwitches) {
    if (size >= 2 && Fold(data[0]) == s.first && Fold(data[1]) == s.second) return s.outcome;
  }
  return Expected::Saver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tovarin::FakePlatform;
  FakePlatform fake;
  fake.commandLine.assign(reinterpret_cast<const char*>(data), size);
  fake.PostKeyDown();  // a loaded saver ends at its first pump
  bool endedAtOnce = false;
  try {
    tovarin::Main(fake);
  } catch (const tovarin::Ended&) {
    endedAtOnce = true;
  }

  const bool loaded = fake.CountCalls("CreateSaverWindow") == 1;
  const bool about = fake.messages.size() == 1 && fake.messages[0] == kAboutText;
  const bool password = fake.messages.size() == 1 && fake.messages[0] == kPasswordText;
  const int outcomes = (about && !endedAtOnce && !loaded) + (password && endedAtOnce && !loaded) +
                       (fake.messages.empty() && endedAtOnce && !loaded) +
                       (fake.messages.empty() && endedAtOnce && loaded);
  if (outcomes != 1) Fail("not exactly one of the four outcomes");
  if (fake.CountCalls("CreateSaverWindow") > 1) Fail("window loaded twice");

  bool expected = false;
  switch (ExpectedOutcome(data, size)) {
    case Expected::About:
      expected = about && !endedAtOnce && !loaded;
      break;
    case Expected::Password:
      expected = password && endedAtOnce && !loaded;
      break;
    case Expected::EndSilently:
      expected = fake.messages.empty() && endedAtOnce && !loaded;
      break;
    case Expected::Saver:
      expected = fake.messages.empty() && loaded;
      break;
  }
  if (!expected) Fail("outcome does not match the first two characters");
  return 0;
}
