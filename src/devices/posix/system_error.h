// The system's errors on POSIX as DeviceStatus values: the failure's kind
// from errno's value, its reason in the system's own words (strerror_r).
#pragma once

#include <string>

#include "platform/device_status.h"

namespace warblet {

// The system's words for `error` ("Permission denied").
std::string systemReason(int error);

// A failure for errno's value `error`: ENOENT and ENOTDIR are kNotFound,
// EACCES and EPERM kDenied, EWOULDBLOCK kBusy, the rest kFailed.
DeviceStatus statusFromErrno(int error);

}  // namespace warblet
