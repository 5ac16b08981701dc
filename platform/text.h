// Text services shared by every backend: pure functions of the text, so that
// the same command line means the same thing everywhere, and the same odd
// bytes stand the same way in every message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovarin {

// The first `count` characters of UTF-8 text (all of it if it is shorter).
// A multi-byte character is never split; a byte that does not begin a valid
// UTF-8 sequence counts as one character of its own.
std::string Left(std::string_view text, std::size_t count);

// The text with the letters a to z turned into A to Z. Every other byte is
// kept, so UTF-8 text stays valid; the switches that the program compares
// against are all ASCII.
std::string UCase(std::string_view text);

// How many bytes of a quoted text a message shows at most.
inline constexpr std::size_t kQuotedBytesShown = 200;

// Text of the user's (a display name, a path) quoted for a one-line
// message: printable ASCII stays, quotes and backslashes are escaped, every
// other byte is written as \xNN (no line break, no terminal control), and a
// text longer than kQuotedBytesShown is cut and its length told:
// `":0"`, `"\x1b[2J"`, or `"xxxx"... (100002 bytes)`.
std::string QuoteForMessage(std::string_view text);

}  // namespace tovarin
