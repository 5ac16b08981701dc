// What the real backend sets right at the process's start, before anything
// else runs: the signals that end a saver work whatever the parent handed
// down, and those that would stop it or hide its children's ends do not.
#pragma once

#include <signal.h>

#include <string>

namespace tovarin {

// The signals that end the saver from outside: a host's SIGTERM, an
// interrupt or a quit from a terminal, a hang-up.
inline constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP};

// Every other signal whose default action ends the process, and that can be
// sent: a host's SIGUSR1 (xsecurelock's word to reset a saver), a limit of
// CPU time or file size, a timer or a profiler that the parent left
// running, an I/O or power event, a real-time signal (SIGRTMIN to SIGRTMAX,
// added by AddEndingSignals). The faults that the program itself would
// cause (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) end it
// so too, with their core-dump action.
inline constexpr int kOtherEndingSignals[] = {
    SIGUSR1,   SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL,
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Adds to `set` every signal that ends the process from outside: the
// ending signals, the other ones above and the real-time signals. The
// faults are left out: they come from the program's own instruction, and
// holding them back would not stop them.
void AddEndingSignals(sigset_t& set);

// Unblocks the ending signals and SIGALRM (with which the program gives up
// on a display that does not answer), where the parent left them blocked in
// the signal mask that a process inherits. SIGTERM, SIGINT and SIGQUIT, and
// SIGHUP unless the parent left it ignored (an ignored hang-up is what
// `nohup` asks for), remove the lock file (process_end.h) and then end the
// process by their default action, as before: the exit status still tells
// of the signal. They do so also where the parent left them ignored, as a
// shell does for a job that it starts in the background; otherwise nothing
// would end a saver that holds the screen and the keyboard. Every other
// signal whose default ends the process (kOtherEndingSignals, the real-time
// signals, kFaultSignals) removes the lock file the same way before its
// default end, unless the parent left it ignored (it then stays ignored:
// it ends nothing) or a handler of this process's own has it already (a
// sanitizer's, whose report of a fault comes first).
void RestoreEndingSignals();

// Gives SIGCHLD its default action back where the parent left it ignored
// (as some service managers and scripts do): an ignored SIGCHLD makes the
// kernel reap every child at once, so that waiting for a message box's own
// process would fail.
void RestoreChildSignal();

// Ignores SIGTSTP, SIGTTIN and SIGTTOU: a saver started from a terminal as
// a background job is never stopped (by the suspend key, or by a write to
// standard error under `stty tostop`) with its window up and its keys lost.
// SIGSTOP cannot be caught, and needs no answer.
void IgnoreJobControlStops();

// Ignores SIGPIPE, so that a write to an X server that has hung up fails
// with EPIPE and ends the program through the display's error path (one
// line, exit code 1) instead of killing it by a signal; the same for a
// standard error that nobody reads any longer.
void IgnoreBrokenPipes();

// The process's start, whatever its parent handed down, as every POSIX
// backend begins: the standard descriptors opened, then the signals above
// set. Gives the argument text: the arguments after the program's name,
// joined by single blanks.
std::string StartProcess(int argc, char** argv);

}  // namespace tovarin
