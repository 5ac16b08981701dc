#include "platform/posix/process_end.h"

#include <unistd.h>

// AddressSanitizer's leak checker is there in GCC's and clang's builds with
// -fsanitize=address (and in clang's with -fsanitize=leak alone).
#if defined(__SANITIZE_ADDRESS__)
#define TOVARIN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TOVARIN_LEAK_CHECK 1
#endif
#endif

#if defined(TOVARIN_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace tovarin {

// The leak check (sanitizer builds), then the immediate exit.
void EndProcess(int exitCode) {
#if defined(TOVARIN_LEAK_CHECK)
  __lsan_do_leak_check();
#endif
  _exit(exitCode);
}

}  // namespace tovarin
