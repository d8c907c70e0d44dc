/*
 * Calls write(2) repeatedly, moving past the bytes each call accepted, until none remain or one
 * fails.
 */
#include "devices/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace warblet {

bool writeAllBytes(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, next, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return false;
    }
    // A zero return leaves errno stale, and retrying it could loop forever.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace warblet
