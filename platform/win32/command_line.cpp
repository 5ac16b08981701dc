#include "platform/win32/command_line.h"

#include <limits>

namespace tovarin {

namespace {

// The blanks that separate the name from the arguments.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// A letter of the basic Latin alphabet in upper case; any other character
// as it is.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Whether the line begins with the name, letters compared without regard to
// case, as the file system compares a path's letters.
bool BeginsWith(std::u16string_view line, std::u16string_view name) {
  if (name.empty() || line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Upper(line[i]) != Upper(name[i])) return false;
  }
  return true;
}

}  // namespace

std::u16string_view ArgumentText(std::u16string_view commandLine, std::u16string_view moduleName) {
  std::size_t at = 0;
  if (!commandLine.empty() && commandLine[0] == u'"') {
    const std::size_t close = commandLine.find(u'"', 1);
    if (close == std::u16string_view::npos) return {};
    at = close + 1;
  } else if (BeginsWith(commandLine, moduleName) &&
             (commandLine.size() == moduleName.size() || IsBlank(commandLine[moduleName.size()]))) {
    at = moduleName.size();
  } else {
    while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
  }
  while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
  return commandLine.substr(at);
}

std::uintptr_t SettingsOwner(std::u16string_view arguments) {
  if (arguments.size() < 2 || arguments[0] != u'/' || (arguments[1] != u'c' && arguments[1] != u'C'))
    return 0;
  std::size_t at = 2;
  // No blanks are skipped after a colon: "/c: 12" gives 0, yet "/c12" gives 12.
  if (at < arguments.size() && arguments[at] == u':') {
    ++at;
  } else {
    while (at < arguments.size() && IsBlank(arguments[at])) ++at;
  }
  constexpr std::uintptr_t kMost = std::numeric_limits<std::uintptr_t>::max();
  std::uintptr_t handle = 0;
  for (; at < arguments.size() && arguments[at] >= u'0' && arguments[at] <= u'9'; ++at) {
    const auto digit = static_cast<std::uintptr_t>(arguments[at] - u'0');
    // Tested before multiplying, as unsigned arithmetic would wrap: in 32 bits, 429496729 can take
    // a final 5 but not a 6.
    if (handle > (kMost - digit) / 10) return 0;
    handle = handle * 10 + digit;
  }
  return handle;
}

}  // namespace tovarin
