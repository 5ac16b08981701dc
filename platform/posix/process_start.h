// What the real backend sets right at the process's start, before anything
// else runs: the signals that end a saver work whatever the parent handed
// down.
#pragma once

namespace tovarin {

// Unblocks the signals that end the saver from outside (a host's SIGTERM,
// an interrupt or a quit from a terminal, a hang-up) and SIGALRM (with which
// the program gives up on a display that does not answer), where the parent
// left them blocked in the signal mask that a process inherits. Gives
// SIGTERM, SIGINT and SIGQUIT their default actions back where the parent
// left them ignored, as a shell does for a job that it starts in the
// background; SIGHUP's stays, since an ignored hang-up is what `nohup` asks
// for. Otherwise nothing would end a saver that holds the screen and the
// keyboard.
void RestoreEndingSignals();

// Ignores SIGPIPE, so that a write to an X server that has hung up fails
// with EPIPE and ends the program through the display's error path (one
// line, exit code 1) instead of killing it by a signal; the same for a
// standard error that nobody reads any longer.
void IgnoreBrokenPipes();

}  // namespace tovarin
