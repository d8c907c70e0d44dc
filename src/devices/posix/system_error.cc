/*
 * Turns an errno value into a failure carrying a kind to branch on and a text to show.
 */
#include "devices/posix/system_error.h"

#include <errno.h>
#include <string.h>

namespace warblet {

// GNU strerror_r hands back the text.
std::string systemReason(int error) {
  char buffer[256];
  // The text may lie outside buffer, so the returned pointer is used; the string copies it before
  // buffer goes away.
  return strerror_r(error, buffer, sizeof buffer);
}

DeviceStatus statusFromErrno(int error) {
  DeviceFailure kind = DeviceFailure::kFailed;
  if (error == ENOENT || error == ENOTDIR) {
    kind = DeviceFailure::kNotFound;
  } else if (error == EACCES || error == EPERM) {
    kind = DeviceFailure::kDenied;
  } else if (error == EWOULDBLOCK) {
    kind = DeviceFailure::kBusy;
  }
  return DeviceStatus::failure(kind, systemReason(error));
}

}  // namespace warblet
