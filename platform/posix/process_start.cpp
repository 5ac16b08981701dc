#include "platform/posix/process_start.h"

#include <signal.h>

#include <initializer_list>

namespace tovarin {

// The dispositions first, then the mask, so that a signal that is already
// pending is delivered with its default action, not the inherited one.
void RestoreEndingSignals() {
  for (const int ended : {SIGTERM, SIGINT, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(ended, &action, nullptr);
  }
  sigset_t unblocked;
  sigemptyset(&unblocked);
  for (const int ending : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGALRM}) sigaddset(&unblocked, ending);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
}

// A broken pipe is an error of the write that met it, not an end of the
// program.
void IgnoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace tovarin
