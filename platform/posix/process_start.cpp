#include "platform/posix/process_start.h"

#include <signal.h>

#include <initializer_list>

#include "platform/posix/process_end.h"
#include "platform/posix/standard_descriptors.h"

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

// A signal that still has its default action gets the ending handler; one
// that is ignored, or already has a handler, keeps what it has.
void EndByDefaultSignal(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  SetAction(signal, EndBySignal);
}

}  // namespace

void AddEndingSignals(sigset_t& set) {
  for (const int ending : kEndingSignals) sigaddset(&set, ending);
  for (const int other : kOtherEndingSignals) sigaddset(&set, other);
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) sigaddset(&set, realTime);
}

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
  for (const int other : kOtherEndingSignals) EndByDefaultSignal(other);
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) EndByDefaultSignal(realTime);
  for (const int fault : kFaultSignals) EndByDefaultSignal(fault);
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

std::string StartProcess(int argc, char** argv) {
  OpenStandardDescriptors();
  RestoreEndingSignals();
  RestoreChildSignal();
  IgnoreJobControlStops();
  IgnoreBrokenPipes();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return commandLine;
}

}  // namespace tovarin
