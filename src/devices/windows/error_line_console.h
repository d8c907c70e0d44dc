// Plain message lines for the command-line tools on Windows (warblet-wav's
// standard error), without colours or a title, every text in the inert form
// of terminalUtf8FromText. On a console the lines are written with
// WriteConsoleW, so that any character shows as itself; anywhere else (a
// file, a pipe) as UTF-8 bytes with LF line ends, the very bytes the POSIX
// tool writes. A failed write is neither reported nor retried.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/console.h"

namespace warblet {

class ErrorLineConsole : public ItemConsole {
 public:
  // `output` is not owned and must outlive the console.
  ErrorLineConsole(HANDLE output, bool isConsole)
      : ItemConsole(-1), output_(output), console_(isConsole) {}

  void createStatusConsole(TextView /*title*/) override {}

 private:
  void writeItem(TextView text, bool lineEnd) override;

  const HANDLE output_;
  const bool console_;
};

std::unique_ptr<StatusConsole> makeStandardErrorConsole();

}  // namespace warblet
