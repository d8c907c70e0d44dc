// The status console: the one channel to the user. A real console draws on a
// terminal or writes to a redirected stream; tests use a recording fake.
// Every call writes at once: an item is visible before the call returns.
//
// ItemConsole is what every such console shares: the colour rule of
// setTextColour and one item a write, in the attribute last set. A console
// on a stream that is no console writes redirectedItemBytes(). SilentConsole
// shows nothing, for the stages whose lines are not wanted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/text.h"

namespace warblet {

class StatusConsole {
 public:
  virtual ~StatusConsole() = default;

  // Prepares the console and shows `title` where the device has a title.
  // Always succeeds as far as the caller can tell.
  virtual void createStatusConsole(TextView title) = 0;

  // Makes background * 16 + foreground the attribute of everything written
  // from now on; does nothing when either index is outside 0 to 15.
  virtual void setTextColour(int32_t foreground, int32_t background) = 0;

  // Writes the text without a line end.
  virtual void emitText(TextView text) = 0;

  // Writes the text and a line end (CR LF) as one piece.
  virtual void emitLine(TextView text) = 0;
};

// The attribute (background * 16 + foreground) that two colour indices
// make, or nothing when either is outside 0 to 15.
std::optional<int32_t> consoleAttribute(int32_t foreground, int32_t background);

class ItemConsole : public StatusConsole {
 public:
  void setTextColour(int32_t foreground, int32_t background) final;
  void emitText(TextView text) final { writeItem(text, false); }
  void emitLine(TextView text) final { writeItem(text, true); }

 protected:
  // `attribute`: the one in force until a colour is set (-1 for the
  // device's own).
  explicit ItemConsole(int32_t attribute) : attribute_(attribute) {}
  int32_t attribute() const { return attribute_; }

 private:
  // Writes one item in attribute(), with a line end when `lineEnd` is set.
  virtual void writeItem(TextView text, bool lineEnd) = 0;

  int32_t attribute_;
};

class SilentConsole : public StatusConsole {
 public:
  void createStatusConsole(TextView /*title*/) override {}
  void setTextColour(int32_t /*foreground*/, int32_t /*background*/) override {}
  void emitText(TextView /*text*/) override {}
  void emitLine(TextView /*text*/) override {}
};

// An item as written where the output is no console (a file, a pipe): the
// exact UTF-16 LE code units, no byte-order mark, then CR LF as two units
// for a line end. Colours and the title leave no trace there.
std::string redirectedItemBytes(TextView text, bool lineEnd);

}  // namespace warblet
