#include "platform/sdl/process_start.h"

#include <signal.h>

#include <initializer_list>

#include "platform/sdl/process_end.h"

namespace tovarin {

namespace {

// Gives the signal one action, with no flags and nothing blocked.
void SetAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// An ending signal: the lock file goes, then the signal's default action
// ends the process as soon as the handler returns (the signal is blocked
// until then).
void EndBySignal(int signal) {
  RemoveNotedFile();
  SetAction(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

// The dispositions first, then the mask, so that a signal that is already
// pending is delivered with its new action, not the inherited one.
void RestoreEndingSignals() {
  for (const int ending : kEndingSignals) {
    if (ending == SIGHUP) {
      struct sigaction current {};
      if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    }
    SetAction(ending, EndBySignal);
  }
  sigset_t unblocked;
  sigemptyset(&unblocked);
  for (const int ending : kEndingSignals) sigaddset(&unblocked, ending);
  sigaddset(&unblocked, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
}

// The default action, which also drops SA_NOCLDWAIT.
void RestoreChildSignal() { SetAction(SIGCHLD, SIG_DFL); }

// All three ignored: nothing in the saver reads the terminal.
void IgnoreJobControlStops() {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) SetAction(stop, SIG_IGN);
}

// A broken pipe is an error of the write that met it, not an end of the
// program.
void IgnoreBrokenPipes() { SetAction(SIGPIPE, SIG_IGN); }

}  // namespace tovarin
