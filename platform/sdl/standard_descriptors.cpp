#include "platform/sdl/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tovarin {

// Opening takes the lowest free number, so the descriptors are filled in
// order: a closed 0 before 1, 1 before 2.
void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", O_RDWR);
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    // Another number only when something else took this one meanwhile:
    // then it is open, and the spare goes.
    if (opened >= 0 && opened != fd) close(opened);
  }
}

}  // namespace tovarin
