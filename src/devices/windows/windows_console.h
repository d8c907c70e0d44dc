// The status console on Windows, on the process's standard output. On a
// console it writes with WriteConsoleW, with colours (none with NO_COLOR
// set) and a title; text from outside is written in the inert form of
// terminalUtf8FromText, so that no name or token can drive the console.
// Anywhere else it writes the exact UTF-16 LE code units with CR LF, no
// byte-order mark, colours or title. A failed write is neither reported nor
// retried. A ConsoleSession remembers the attribute and title it found for
// restore() to put back; it outlives its consoles. See docs/windows.md.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/console.h"

namespace warblet {

class ConsoleSession {
 public:
  // `output` is not owned. `isConsole` says whether it is a console's screen
  // buffer (GetConsoleMode succeeds on it); if so, its attribute and title
  // are remembered now. Without `colours` the console's attribute is never
  // changed: every item shows in the one the console had.
  ConsoleSession(HANDLE output, bool isConsole, bool colours = true);
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  bool isConsole() const { return console_; }

  // Sets the console's title, after remembering the one it had.
  void setTitle(TextView title);
  // Writes one item, at once, in `attribute` (SetConsoleTextAttribute's
  // background * 16 + foreground; ignored where the output is not a
  // console), followed by CR LF when `lineEnd` is set; nothing once
  // restore() has run.
  void write(TextView text, bool lineEnd, uint16_t attribute);
  // Ends an unfinished line, puts back the attribute and the title that were
  // changed, and mutes every later write. Only the first call acts; it may
  // run from any thread, at any time (the console's control handler calls
  // it).
  void restore();

 private:
  void writeRaw(TextView text, bool lineEnd);
  void writeConsole(TextView text, bool lineEnd, uint16_t attribute);

  std::mutex lock_;
  const HANDLE output_;
  const bool console_;
  const bool colours_;
  bool muted_ = false;
  bool midLine_ = false;
  bool attributeSet_ = false;
  bool titleSet_ = false;
  // What the console showed when the session began.
  std::optional<WORD> savedAttribute_;
  std::optional<std::wstring> savedTitle_;
};

// Until a colour is set, items show in light grey on black.
class WindowsConsole : public ItemConsole {
 public:
  explicit WindowsConsole(ConsoleSession& session)
      : ItemConsole(7), session_(session) {}

  void createStatusConsole(TextView title) override;

 private:
  void writeItem(TextView text, bool lineEnd) override;

  ConsoleSession& session_;
};

// The session on the process's standard output, made on first use and kept
// until the process ends. With NO_COLOR set to anything but the empty text
// it shows no colours, as on a POSIX terminal; the title still changes.
ConsoleSession& standardOutputSession();

// Whether `handle` is a console's screen buffer.
bool isConsoleHandle(HANDLE handle);

// Writes every byte to `handle` with WriteFile; false at the first failure.
bool writeAllToHandle(HANDLE handle, const void* data, size_t size);

// The UTF-16 units of a text as wchar_t, which is 16 bits on Windows.
std::wstring wideFromText(TextView text);
Text textFromWide(std::wstring_view wide);

}  // namespace warblet
