// Text services shared by every backend: both are pure functions of UTF-8
// text, so that the same command line means the same thing everywhere.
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

}  // namespace tovarin
