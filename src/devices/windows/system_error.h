// The system's errors on Windows as DeviceStatus values: the failure's kind
// from the error code, its reason in the system's own words
// (FormatMessageW, in US English, without the closing full stop).
#pragma once

#include <windows.h>

#include <string>

#include "platform/device_status.h"

namespace warblet {

// The system's words for `error`; "error N" where it has none.
std::string systemReason(DWORD error);

// A failure of `kind` for GetLastError()'s code `error`: ERROR_FILE_NOT_FOUND
// and ERROR_PATH_NOT_FOUND are kNotFound, ERROR_ACCESS_DENIED kDenied,
// ERROR_SHARING_VIOLATION and ERROR_LOCK_VIOLATION kBusy, the rest kFailed.
DeviceStatus statusFromError(DWORD error);

}  // namespace warblet
