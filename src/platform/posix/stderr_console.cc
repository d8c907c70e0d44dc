/*
 * Writes status text to a file descriptor as plain UTF-8, with control characters turned into
 * visible text. Title and colour requests do nothing, so no escape sequence is sent, and the
 * factory at the end binds the console to standard error.
 */
#include "platform/posix/stderr_console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace warblet {
namespace {

void writeWhole(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted call is retried from `done`; another failure drops the rest silently.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace

void PlainLineConsole::createStatusConsole(TextView /*title*/) {}

void PlainLineConsole::setTextColour(int32_t /*foreground*/,
                                     int32_t /*background*/) {}

void PlainLineConsole::emitText(TextView text) {
  writeWhole(fd_, terminalUtf8FromText(text));
}

void PlainLineConsole::emitLine(TextView text) {
  writeWhole(fd_, terminalUtf8FromText(text) + "\n");
}

std::unique_ptr<StatusConsole> makeStandardErrorConsole() {
  return std::make_unique<PlainLineConsole>(STDERR_FILENO);
}

}  // namespace warblet
