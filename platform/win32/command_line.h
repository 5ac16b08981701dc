// The argument text of a Windows command line, as the system's own code
// wants it: what follows the program's path, found from the module's own
// file name where the line begins with it. Pure functions of UTF-16 text,
// so that they are tested on every build.
#pragma once

#include <cstdint>
#include <string_view>

namespace tovarin {

// What follows the program's path on the command line, without the blanks
// (spaces and tabs) between the two. A quoted path ends at the next
// quotation mark (an unclosed one takes the whole line), and text right
// after it is already the arguments: "C:\a b\t.scr"/s gives /s. An
// unquoted path is the module's own file name `moduleName` where the line
// begins with it (letters compared without regard to case) and a blank or
// the end follows: so C:\My Savers\t.scr /p 123 gives /p 123 for that
// module, although its path holds a blank. Otherwise (another spelling of
// the path, such as its short form, or no module name) an unquoted path
// ends at the first blank, as Windows ends it.
std::u16string_view ArgumentText(std::u16string_view commandLine, std::u16string_view moduleName);

// The window that a settings request names as the owner of its box, as
// Windows' screen-saver library reads it: the argument text begins with /c
// (either case), then a colon or blanks, then the handle's decimal digits
// ("/c:1234", "/C 1234"). 0 when there is no handle there, when it does not
// fit in a handle, and for any other switch.
std::uintptr_t SettingsOwner(std::u16string_view arguments);

}  // namespace tovarin
