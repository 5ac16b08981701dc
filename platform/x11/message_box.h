// The message boxes of the Linux backend: SDL2's simple message box, loaded
// (dlopen) only when a box is shown, so that a saver that shows none maps
// nothing of SDL. SDL's box is a maintained, tested box for X11 (its layout,
// its fonts, its button, its keys), and the look that the boxes have always
// had; drawing one by hand would be a second toolkit to keep.
//
// Checklist:
//  - one OK button, no icon, the caption "Tovarin"; centred across the
//    primary monitor, a third of the way down (SDL's video is started for
//    the box, so that it knows the monitors)
//  - the Japanese texts also in a non-UTF-8 locale (C.UTF-8 for the box)
//  - SDL catches no signal: a host's SIGTERM ends the program also while a
//    box is open; SDL's box runs in a child process of its own, which is
//    killed with the program, so no box stays on the screen alone
//  - where SDL cannot be loaded or cannot show the box, the reason
#pragma once

#include <string>
#include <string_view>

namespace tovarin {

// Shows the box with the text and waits until it is dismissed; nothing on
// success, else why no box could be shown. `videoDrivers` is SDL's list of
// the video drivers to try, in order.
std::string ShowMessageBox(std::string_view title, std::string_view text, const char* videoDrivers = "x11");

// Shows the box as ShowMessageBox does; where it cannot be shown, writes
// its text and then the reason to standard error instead. True when the box
// was shown.
bool ShowMessageBoxOrWrite(std::string_view title, std::string_view text, const char* videoDrivers = "x11");

// Writes a box's text to standard error as it would stand in the box, one
// line per line: where no box can be shown, or under a host, whose log
// holds it.
void WriteBoxText(std::string_view text);

}  // namespace tovarin
