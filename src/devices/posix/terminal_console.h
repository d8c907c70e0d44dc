// The console on a file descriptor. On a terminal it writes UTF-8 in the
// inert form of terminalUtf8FromText, colours as SGR sequences and the title
// through the title sequence, after saving the old title on the terminal's
// title stack. Anywhere else (a file, a pipe) it writes the exact UTF-16 LE
// code units, CR LF line ends, no byte-order mark, no colours and no title.
// A TerminalSession, the state of one descriptor shared by every console on
// it, lets restore() put the terminal back from any thread while a console
// writes; it must outlive its consoles.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace warblet {

// Where an item leaves the cursor.
enum class CursorAfter { kUnmoved, kLineStart, kMidLine };

// What an item leaves on the terminal, for restore() to undo.
struct TerminalEffects {
  bool pushesTitle = false;
  bool setsAttributes = false;
  CursorAfter cursor = CursorAfter::kUnmoved;
};

// What a terminal is sent besides its text, as its conventions narrow it:
// with NO_COLOR set to a non-empty value no colour sequence is written, and
// with TERM=dumb no escape sequence at all, neither colours nor the title.
// The text, the markers and the line ends stay the same; redirected output
// is never affected.
struct TerminalAbilities {
  bool colours = true;  // SGR sequences
  bool title = true;    // the title, saved on and restored from its stack
};

// The abilities that the environment grants: `noColour` and `term` are the
// values of NO_COLOR and TERM, nullptr for a variable that is not set.
TerminalAbilities terminalAbilitiesFrom(const char* noColour, const char* term);

class TerminalSession {
 public:
  TerminalSession(int fd, bool isTerminal, TerminalAbilities abilities = {})
      : fd_(fd), terminal_(isTerminal), abilities_(abilities) {}
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool isTerminal() const { return terminal_; }
  bool showsColours() const { return terminal_ && abilities_.colours; }
  bool showsTitle() const { return terminal_ && abilities_.title; }

  // Writes the bytes of one item in one piece (one write(2)), unless
  // restore() has run; a failed write is neither reported nor retried.
  void send(std::string_view bytes, TerminalEffects effects);

  // Ends an unfinished line, resets the attributes and pops the title that
  // were changed, and mutes every later send(). Only the first call writes.
  // Returns within kRestoreLockWait + kRestoreWriteWait whatever a writer or
  // the terminal does: a writer that has not finished its item within
  // kRestoreLockWait is taken to be stuck (nobody reads the terminal), and
  // the reset is then written without it, never blocking; a terminal that
  // takes nothing within kRestoreWriteWait gets no reset (nobody would see
  // it).
  void restore();

  static constexpr std::chrono::milliseconds kRestoreLockWait{300};
  static constexpr std::chrono::milliseconds kRestoreWriteWait{200};

 private:
  // The bytes that undo what the items left; `writerStuck` when an item may
  // have stopped anywhere, its own effects unknown.
  std::string restoreBytes(bool writerStuck) const;

  std::mutex lock_;
  const int fd_;
  const bool terminal_;
  const TerminalAbilities abilities_;
  // Atomic: a restore past a stuck writer reads them without the lock.
  std::atomic<bool> muted_{false};
  std::atomic<bool> titlePushed_{false};
  std::atomic<bool> attributesSet_{false};
  std::atomic<bool> midLine_{false};
};

// Until a colour is set, items show in the terminal's own attribute.
class TerminalConsole : public ItemConsole {
 public:
  explicit TerminalConsole(TerminalSession& session)
      : ItemConsole(-1), session_(session) {}

  void createStatusConsole(TextView title) override;

 private:
  void writeItem(TextView text, bool lineEnd) override;
  std::string terminalItem(TextView text, bool lineEnd);
  bool changesColour() const;

  TerminalSession& session_;
  int32_t shownAttribute_ = -1;  // the attribute last sent to the terminal
};

// The SGR sequence for a console attribute (background * 16 + foreground),
// following the bit rule: 1 blue, 2 green, 4 red, 8 bright; background 0
// is the terminal's default background (SGR 49).
std::string sgrForAttribute(int32_t attribute);

}  // namespace warblet
