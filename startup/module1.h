// Module1: where the program begins. Main decides from the command line what
// to do before any window exists.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace tovarin {

inline constexpr std::string_view kPasswordRefusal = "パスワードには対応していません";
inline constexpr std::string_view kByline = "by Selbrik";

// What the switch asks for.
enum class SwitchAction {
  RefusePassword,  // "/A": the password refusal, then end at once
  ShowAbout,       // "/C" and no switch: the about message, then return
  EndSilently,     // "/P": end at once, nothing shown
  RunSaver,        // anything else: load the saver window
};

// The action for a switch that is already cut to two characters and
// upper-cased; the rows are tested in the order "/A", "/C", "/P", "".
SwitchAction ChooseAction(std::string_view switchText);

// The about message: the title and the byline on two lines.
std::string AboutMessage();

// The program's start: the previous-instance test, the switch, the dispatch.
void Main(Platform& platform);

}  // namespace tovarin
