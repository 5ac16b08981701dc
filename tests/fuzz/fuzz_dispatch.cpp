// Fuzzes the start-up dispatch with arbitrary command lines against the fake
// platform: whatever the bytes, Main does exactly one of its four things and
// never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "startup/module1.h"

namespace {

[[noreturn]] void Fail(const char* why) {
  __builtin_printf("dispatch fuzz: %s\n", why);
  std::abort();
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
  const bool about = fake.messages.size() == 1 && fake.messages[0] == tovarin::AboutMessage();
  const bool password = fake.messages.size() == 1 && fake.messages[0] == tovarin::kPasswordRefusal;
  const int outcomes = (about && !endedAtOnce && !loaded) + (password && endedAtOnce && !loaded) +
                       (fake.messages.empty() && endedAtOnce && !loaded) +
                       (fake.messages.empty() && endedAtOnce && loaded);
  if (outcomes != 1) Fail("not exactly one of the four outcomes");
  if (fake.CountCalls("CreateSaverWindow") > 1) Fail("window loaded twice");

  // The outcome follows from the first two characters alone, case folded.
  std::string upper = tovarin::UCase(tovarin::Left(fake.commandLine, 2));
  const tovarin::SwitchAction action = tovarin::ChooseAction(upper);
  const bool expected = (action == tovarin::SwitchAction::ShowAbout && about) ||
                        (action == tovarin::SwitchAction::RefusePassword && password) ||
                        (action == tovarin::SwitchAction::EndSilently && !loaded && fake.messages.empty()) ||
                        (action == tovarin::SwitchAction::RunSaver && loaded);
  if (!expected) Fail("outcome does not match the switch");
  return 0;
}
