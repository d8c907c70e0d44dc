// A console for command-line tools: plain UTF-8 lines on a file descriptor
// (standard error for warblet-wav), without colours or a title. Every text
// is written in the inert form of terminalUtf8FromText, so a tune's tokens
// can never drive the terminal or a later `cat` of a log; lines end in LF.
// Every item is written at once and whole, retrying short writes; a failed
// write is neither reported nor retried further. The descriptor is not
// owned and must outlive the console.
#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/text.h"

namespace warblet {

class PlainLineConsole : public ItemConsole {
 public:
  explicit PlainLineConsole(int fd) : ItemConsole(-1), fd_(fd) {}

  void createStatusConsole(TextView /*title*/) override {}

 private:
  void writeItem(TextView text, bool lineEnd) override;

  const int fd_;
};

std::unique_ptr<StatusConsole> makeStandardErrorConsole();

}  // namespace warblet
