// Ending the process at once, as every way out of a POSIX backend does, and
// the one file that goes with the process: its previous-instance lock
// (instance.h), removed by every way out of the program's own.
#pragma once

#include <sys/types.h>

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
// the backend's own ways out (the X display's faults, x11/errors.h). The
// note is of the file that the name points to now: where another file has
// taken the name since (the noted one was removed, and another program or
// saver made one), that one stays. One file at a time: false, and nothing
// noted, while another is, for a name too long to keep, or for a name that
// points to nothing.
bool RemoveAtEnd(int folder, std::string_view name);

// Takes back the note of the file in `folder` (it is being removed, or no
// longer held); a note of another folder stays.
void KeepAtEnd(int folder);

// Removes the noted file now, once, and only in the process that noted it
// (a child forked since shares the note, not the file's lock). Safe in a
// signal handler. A file that is no longer the noted one stays.
void RemoveNotedFile();

// Removes `name` in `folder` only where it is still the file `device` and
// `inode` (no link followed): true when it was removed. Safe in a signal
// handler.
bool RemoveIfSameFile(int folder, const char* name, dev_t device, ino_t inode);

}  // namespace tovarin
