#include "platform/text.h"

#include <gtest/gtest.h>

namespace tovarin {
namespace {

struct LeftCase {
  const char* text;
  std::size_t count;
  const char* expected;
};

// Left never splits a UTF-8 character, and a byte that is not valid UTF-8 is a
// character of its own.
TEST(Left, CountsCharactersNotBytes) {
  const LeftCase cases[] = {
      {"", 2, ""},
      {"/", 2, "/"},
      {"/c:123", 2, "/c"},
      {"/\xC3\xA9x", 2, "/\xC3\xA9"},                                // 2-byte é
      {"\xE5\xA4\xB1\xE6\x95\x97!", 2, "\xE5\xA4\xB1\xE6\x95\x97"},  // 失敗
      {"\xF0\x9F\x98\x80zz", 1, "\xF0\x9F\x98\x80"},                 // 4-byte emoji
      {"\xFF/c", 2, "\xFF/"},                                        // invalid lead byte
      {"\x80\x80\x80", 2, "\x80\x80"},                               // stray continuation bytes
      {"\xE5\xA4", 2, "\xE5\xA4"},  // cut-short sequence: two bytes, two characters
      {"\xC0\xAF"
       "c",
       2, "\xC0\xAF"},                  // overlong '/' is two characters
      {"\xED\xA0\x80", 1, "\xED"},      // surrogate is not valid
      {"\xF4\x90\x80\x80", 1, "\xF4"},  // beyond U+10FFFF
      {"abc", 0, ""},
  };
  for (const LeftCase& c : cases) {
    EXPECT_EQ(Left(c.text, c.count), c.expected) << "text: " << c.text;
  }
}

// UCase folds ASCII letters only and leaves other bytes as they are.
TEST(UCase, FoldsAsciiLettersOnly) {
  EXPECT_EQ(UCase("/c"), "/C");
  EXPECT_EQ(UCase("/azAZ09"), "/AZAZ09");
  EXPECT_EQ(UCase("\xC3\xA9\xFF"), "\xC3\xA9\xFF");
}

}  // namespace
}  // namespace tovarin
