// Ending the process at once, as every way out of a POSIX backend does, and
// the one file that goes with the process: its previous-instance lock
// (instance.h), removed by every way out of the program's own.
#pragma once

#include <string_view>

namespace tovarin {

// Ends the process with the exit code at once: no destructor, handler or
// exit hook of the program runs. The noted lock file is removed first. A
// build with AddressSanitizer then runs its leak check, which the immediate
// exit would skip, so that memory our code lost is still reported (and the
// exit code is then the checker's).
[[noreturn]] void EndProcess(int exitCode);

// Notes the file `name` in the open folder `folder` as the one that this
// process removes as it ends: by EndProcess, by an ending signal
// (process_start.h), by a library's exit() or a return from main, and by
// the backend's own ways out (the X display's faults, x11/errors.h). One
// file at a time: false, and nothing noted, while another is, or for a name
// too long to keep.
bool RemoveAtEnd(int folder, std::string_view name);

// Takes back the note of the file in `folder` (it is being removed, or no
// longer held); a note of another folder stays.
void KeepAtEnd(int folder);

// Removes the noted file now, once, and only in the process that noted it
// (a child forked since shares the note, not the file's lock). Safe in a
// signal handler.
void RemoveNotedFile();

}  // namespace tovarin
