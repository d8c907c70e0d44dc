// The status console: the one channel to the user. A real console draws on a
// terminal or writes to a redirected stream; tests use a recording fake.
// Every call writes at once: an item is visible before the call returns.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace warblet {

class StatusConsole {
 public:
  virtual ~StatusConsole() = default;

  // Prepares the console and shows `title` where the device has a title.
  // Always succeeds as far as the caller can tell.
  virtual void createStatusConsole(TextView title) = 0;

  // Makes background * 16 + foreground the attribute of everything written
  // from now on; does nothing when either index is 16 or more.
  virtual void setTextColour(int32_t foreground, int32_t background) = 0;

  // Writes the text without a line end.
  virtual void emitText(TextView text) = 0;

  // Writes the text and a line end (CR LF) as one piece.
  virtual void emitLine(TextView text) = 0;
};

}  // namespace warblet
