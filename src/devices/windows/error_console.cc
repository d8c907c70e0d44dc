/*
 * Writes each message as one piece, line end included, to the standard error handle. The text is
 * made inert first, and both routes start from those same bytes.
 */
#include <new>
#include <string>

#include "devices/windows/error_line_console.h"
#include "devices/windows/windows_console.h"
#include "platform/text.h"

namespace warblet {

void ErrorLineConsole::writeItem(TextView text, bool lineEnd) {
  try {
    std::string bytes = terminalUtf8FromText(text);
    if (lineEnd) bytes += '\n';
    if (console_) {
      std::wstring units = wideFromText(textFromUtf8(bytes));
      DWORD written = 0;
      // If the console refuses the text, control falls through and the UTF-8 bytes go out through
      // WriteFile instead.
      if (WriteConsoleW(output_, units.data(), static_cast<DWORD>(units.size()),
                        &written, nullptr) != 0) {
        return;
      }
    }
    writeAllToHandle(output_, bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    // Without memory for the line nothing is written.
  }
}

std::unique_ptr<StatusConsole> makeStandardErrorConsole() {
  HANDLE output = GetStdHandle(STD_ERROR_HANDLE);
  return std::make_unique<ErrorLineConsole>(output, isConsoleHandle(output));
}

}  // namespace warblet
