#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "devices/posix/posix_devices.h"

namespace warblet {

// open() hands out the lowest free descriptor, so filling 0, 1 and 2 in
// order puts /dev/null exactly where a stream is missing. It is opened for
// reading only: a write to a stream that was closed still fails, as it would
// have, instead of vanishing into /dev/null as if it had been written.
void openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    const int opened = open("/dev/null", O_RDONLY | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
      close(opened);
    }
  }
}

}  // namespace warblet
