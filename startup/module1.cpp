/*
 * Starts the program: cuts the command line to two upper-case characters, maps them to one action
 * and carries it out on the platform.
 */
#include "startup/module1.h"

#include <string>

#include "platform/text.h"
#include "saver/form1.h"

namespace tovarin {

SwitchAction ChooseAction(std::string_view switchText) {
  if (switchText == "/A") return SwitchAction::RefusePassword;
  if (switchText == "/C") return SwitchAction::ShowAbout;
  if (switchText == "/P") return SwitchAction::EndSilently;
  if (switchText == "") return SwitchAction::ShowAbout;
  return SwitchAction::RunSaver;
}

std::string AboutMessage() {
  std::string message(kApplicationTitle);
  message += "\r\n";
  message += kByline;
  return message;
}

void Main(Platform& platform) {
  // Comes before the switch is read, so a second instance ends without a message box or a window.
  if (platform.PrevInstance()) platform.End();

  // Only the first two characters count: "/c:99" is cut to "/c" and becomes "/C", which shows the
  // about message.
  const std::string switchText = UCase(Left(platform.CommandLine(), 2));
  switch (ChooseAction(switchText)) {
    case SwitchAction::RefusePassword:
      platform.MsgBox(kPasswordRefusal);
      platform.End();
      return;  // not reached
    case SwitchAction::ShowAbout:
      platform.MsgBox(AboutMessage());
      return;
    case SwitchAction::EndSilently:
      platform.End();
      return;  // not reached
    case SwitchAction::RunSaver:
      Form1 form(platform);
      form.Load();
      return;
  }
}

}  // namespace tovarin
