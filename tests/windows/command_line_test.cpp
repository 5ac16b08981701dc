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
    EXPECT_EQ(std::u16string(ArgumentText(c.line)), std::u16string(c.arguments))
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
