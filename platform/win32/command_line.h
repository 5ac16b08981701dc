// The argument text of a Windows command line, as the system's own code
// wants it: what follows the program's name, as Windows splits the name off.
// A pure function of UTF-16 text, so that it is tested on every build.
#pragma once

#include <cstdint>
#include <string_view>

namespace tovarin {

// What follows the program's name on the command line, without the blanks
// (spaces and tabs) between the two. The name ends as Windows ends it: at
// the next quotation mark when it begins with one (so a quoted path may hold
// blanks; an unclosed quotation mark takes the whole line), otherwise at the
// first blank. Text right after a closing quotation mark is already the
// arguments: "C:\a b\t.scr"/s gives /s.
std::u16string_view ArgumentText(std::u16string_view commandLine);

// The window that a settings request names as the owner of its box, as
// Windows' screen-saver library reads it: the argument text begins with /c
// (either case), then a colon or blanks, then the handle's decimal digits
// ("/c:1234", "/C 1234"). 0 when there is no handle there, when it does not
// fit in a handle, and for any other switch.
std::uintptr_t SettingsOwner(std::u16string_view arguments);

}  // namespace tovarin
