// Ending the process at once, as every way out of the real backend does.
#pragma once

namespace tovarin {

// Ends the process with the exit code at once: no destructor, handler or
// exit hook of the program runs. A build with AddressSanitizer first runs
// its leak check, which the immediate exit would skip, so that memory our
// code lost is still reported (and the exit code is then the checker's).
[[noreturn]] void EndProcess(int exitCode);

}  // namespace tovarin
