#include "platform/win32/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tovarin {
namespace {

struct SplitCase {
  std::u16string_view line;
  std::u16string_view arguments;
};

// The program's name is split off as Windows splits it: a quoted name runs to
// the next quotation mark (blanks and all), an unquoted one to the first
// blank; the blanks after it are not part of the arguments, the rest is kept
// as it stands (case, inner blanks, a colon and a window handle).
TEST(CommandLine, ArgumentTextAfterTheProgramsName) {
  const SplitCase cases[] = {
      {u"tovarin.scr", u""},
      {u"tovarin.scr ", u""},
      {u"", u""},
      {u"tovarin.scr /s", u"/s"},
      {u"tovarin.scr\t \t/S", u"/S"},
      {u"C:\\WINDOWS\\system32\\tovarin.scr /p 1234", u"/p 1234"},
      {u"\"C:\\Program Files\\Tovarin\\tovarin.scr\" /c:123", u"/c:123"},
      {u"\"C:\\a b\\tovarin.scr\"/s", u"/s"},
      {u"\"C:\\a b\\tovarin.scr\"", u""},
      {u"\"C:\\a b\\tovarin.scr /s", u""},  // never closed: the whole line is the name
      {u"\"\" /a", u"/a"},
      {u"tovarin.scr   x/c  trailing  ", u"x/c  trailing  "},
      {u"tovarin.scr \"/c\"", u"\"/c\""},
      {u"tovarin.scr /\u30D1", u"/\u30D1"},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(std::u16string(ArgumentText(c.line, u"")), std::u16string(c.arguments))
        << std::string(c.line.begin(), c.line.end());
  }
}

struct ModuleCase {
  std::u16string_view line;
  std::u16string_view module;
  std::u16string_view arguments;
};

// Where the line begins with the module's own file name, unquoted, the path
// runs to its end, blanks and all: each switch is read as given after a
// long path with blanks (Windows starts SCRNSAVE.EXE so where the volume has
// no short names). A quoted path, a short path and a line that names
// another file are split as Windows splits them.
TEST(CommandLine, ArgumentTextAfterTheModulesOwnPath) {
  constexpr std::u16string_view kModule = u"C:\\Users\\John Smith\\My Savers\\tovarin.scr";
  const ModuleCase cases[] = {
      {u"C:\\Users\\John Smith\\My Savers\\tovarin.scr /p 123", kModule, u"/p 123"},
      {u"C:\\Users\\John Smith\\My Savers\\tovarin.scr /c", kModule, u"/c"},
      {u"C:\\Users\\John Smith\\My Savers\\tovarin.scr /c:4567", kModule, u"/c:4567"},
      {u"C:\\Users\\John Smith\\My Savers\\tovarin.scr /s", kModule, u"/s"},
      {u"C:\\Users\\John Smith\\My Savers\\tovarin.scr", kModule, u""},
      // The path's letters in another case: the same file.
      {u"c:\\users\\JOHN SMITH\\my savers\\TOVARIN.SCR /p 99", kModule, u"/p 99"},
      // Blanks at the end of the line, after the path and after a switch.
      {u"C:\\Users\\John Smith\\My Savers\\tovarin.scr   ", kModule, u""},
      {u"C:\\Users\\John Smith\\My Savers\\tovarin.scr \t /s  ", kModule, u"/s  "},
      // A folder whose name ends in a blank.
      {u"C:\\Savers \\tovarin.scr /p 123", u"C:\\Savers \\tovarin.scr", u"/p 123"},
      // Quoted, as the system's own settings start it.
      {u"\"C:\\Users\\John Smith\\My Savers\\tovarin.scr\" /p 123", kModule, u"/p 123"},
      {u"\"C:\\Users\\John Smith\\My Savers\\tovarin.scr\"/c", kModule, u"/c"},
      // The short path that the setup writes, while the module's name is long.
      {u"C:\\Users\\JOHNSM~1\\MYSAVE~1\\tovarin.scr /p 123", kModule, u"/p 123"},
      {u"C:\\Users\\JOHNSM~1\\MYSAVE~1\\tovarin.scr /s", kModule, u"/s"},
      {u"C:\\PROGRA~1\\TOVARIN.SCR /c", u"C:\\PROGRA~1\\TOVARIN.SCR", u"/c"},
      // A line that begins with the name but goes on names another file.
      {u"C:\\Users\\John Smith\\My Savers\\tovarin.scr.old /s", kModule,
       u"Smith\\My Savers\\tovarin.scr.old /s"},
      // A line shorter than the name.
      {u"C:\\Users\\John /s", kModule, u"/s"},
  };
  for (const ModuleCase& c : cases) {
    EXPECT_EQ(std::u16string(ArgumentText(c.line, c.module)), std::u16string(c.arguments))
        << std::string(c.line.begin(), c.line.end());
  }
}

struct OwnerCase {
  std::u16string_view arguments;
  std::uintptr_t owner;
};

// A settings request names the owner of its box after a colon or blanks, in
// decimal; anything else (no digits, another switch, text in front, a number
// too large for a handle) names none.
TEST(CommandLine, SettingsOwner) {
  const OwnerCase cases[] = {
      {u"/c:1234", 1234},
      {u"/C:65570", 65570},
      {u"/c 1234", 1234},
      {u"/c\t 77", 77},
      {u"/c:12ab", 12},
      {u"/c", 0},
      {u"/c:", 0},
      {u"/c:-5", 0},
      {u"/cx", 0},
      {u"/c: 12", 0},
      {u"/a 1234", 0},
      {u"/p 1234", 0},
      {u"/s", 0},
      {u"", 0},
      {u"x/c:12", 0},
      {u"/c:18446744073709551615", 18446744073709551615u},
      {u"/c:18446744073709551616", 0},
      {u"/c:99999999999999999999999", 0},
  };
  static_assert(sizeof(std::uintptr_t) == 8, "the Windows build is 64-bit");
  for (const OwnerCase& c : cases) {
    EXPECT_EQ(SettingsOwner(c.arguments), c.owner) << std::string(c.arguments.begin(), c.arguments.end());
  }
}

}  // namespace
}  // namespace tovarin
