/*
 * Turns a Windows error code into a failure with a kind to branch on and a reason to show; the
 * code comes in by value, so the system calls made here cannot overwrite it.
 */
#include "devices/windows/system_error.h"

#include "devices/windows/windows_console.h"
#include "platform/text.h"

namespace warblet {

std::string systemReason(DWORD error) {
  wchar_t* message = nullptr;
  // No arguments are passed, so inserts must be ignored: a message holding %1 would otherwise make
  // the call look for one.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(message, length) : L"";
  if (message != nullptr) LocalFree(message);
  // For code 5, "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' ||
                           text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(error);
  return utf8FromText(textFromWide(text));
}

DeviceStatus statusFromError(DWORD error) {
  // Codes without a case keep this kind: 112 (disk full) differs only in its reason.
  DeviceFailure kind = DeviceFailure::kFailed;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      kind = DeviceFailure::kNotFound;
      break;
    case ERROR_ACCESS_DENIED:
      kind = DeviceFailure::kDenied;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      kind = DeviceFailure::kBusy;
      break;
    default:
      break;
  }
  return DeviceStatus::failure(kind, systemReason(error));
}

}  // namespace warblet
