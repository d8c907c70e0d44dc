/*
 * Turns each console item into UTF-8 with terminalUtf8FromText and writes it straight to a
 * descriptor, standard error for the console made here.
 */
#include <unistd.h>

#include <cerrno>
#include <string>

#include "devices/posix/plain_line_console.h"
#include "devices/posix/write_all.h"

namespace warblet {
namespace {

// A failed write is neither reported nor retried further.
void writeWhole(int fd, const std::string& bytes) {
  static_cast<void>(writeAllBytes(fd, bytes.data(), bytes.size()));
}

}  // namespace

void PlainLineConsole::writeItem(TextView text, bool lineEnd) {
  // The newline is joined on first, so text and line end share one write call.
  writeWhole(fd_, lineEnd ? terminalUtf8FromText(text) + "\n"
                          : terminalUtf8FromText(text));
}

std::unique_ptr<StatusConsole> makeStandardErrorConsole() {
  return std::make_unique<PlainLineConsole>(STDERR_FILENO);
}

}  // namespace warblet
