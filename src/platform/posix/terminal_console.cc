/*
 * Writes status text in one of two forms: UTF-8 with escape sequences on a terminal, UTF-16LE
 * bytes with CR LF line ends elsewhere. TerminalConsole builds each item whole and hands it to a
 * TerminalSession with a note of its effects. The session writes under its lock and remembers what
 * has to be undone. restore() undoes that and mutes the session, so later output is dropped.
 * Standard output has one session for the whole process, shared by the console and the restore
 * function.
 */
#include "platform/posix/terminal_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/posix/posix_devices.h"
#include "platform/posix/write_all.h"

namespace warblet {
namespace {

constexpr char kPushTitle[] = "\x1b[22;0t";
constexpr char kPopTitle[] = "\x1b[23;0t";
constexpr char kResetAttributes[] = "\x1b[0m";
constexpr char kTerminalLineEnd[] = "\r\n";

// Writes everything it can; stops at the first failure without a word.
void writeAll(int fd, std::string_view bytes) {
  static_cast<void>(writeAllBytes(fd, bytes.data(), bytes.size()));
}

// ANSI colour numbers count red 1, green 2, blue 4; console indices the other
// way round.
int ansiColour(int32_t index) {
  // Bits 1 and 4 change places and bit 2 stays: index 4 (red) gives 1, index 6 (red and green)
  // gives 3. Bit 8, the bright one, is left to the caller.
  return ((index & 1) != 0 ? 4 : 0) | ((index & 2) != 0 ? 2 : 0) |
         ((index & 4) != 0 ? 1 : 0);
}

std::string utf16LeBytes(TextView text) {
  std::string bytes;
  // The four extra bytes leave room for the CR LF that emit() may append.
  bytes.reserve(text.size() * 2 + 4);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

CursorAfter cursorAfter(TextView text, bool lineEnd) {
  if (lineEnd) {
    return CursorAfter::kLineStart;
  }
  return text.empty() ? CursorAfter::kUnmoved : CursorAfter::kMidLine;
}

}  // namespace

// An empty NO_COLOR counts as unset. A "dumb" terminal gets neither colours nor a title, while
// NO_COLOR alone leaves the title on.
TerminalAbilities terminalAbilitiesFrom(const char* noColour,
                                        const char* term) {
  const bool dumb = term != nullptr && std::string_view(term) == "dumb";
  const bool colourless = noColour != nullptr && *noColour != '\0';
  return {.colours = !dumb && !colourless, .title = !dumb};
}

// The low four bits are the foreground, the next four the background. For 0x1C, foreground 12 is
// bright red, 90 + 1, and background 1 is blue, 40 + 4, which gives "\x1b[91;44m".
std::string sgrForAttribute(int32_t attribute) {
  const int32_t foreground = attribute & 0xF;
  const int32_t background = (attribute >> 4) & 0xF;
  const int fg = ((foreground & 8) != 0 ? 90 : 30) + ansiColour(foreground);
  const int bg = ((background & 8) != 0 ? 100 : 40) + ansiColour(background);
  return "\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

void TerminalSession::send(std::string_view bytes, TerminalEffects effects) {
  std::lock_guard<std::mutex> hold(lock_);
  if (muted_) {
    return;
  }
  writeAll(fd_, bytes);
  // Effects add up over the session and are noted even if the write failed, since part of the
  // sequence may have gone out.
  titlePushed_ = titlePushed_ || effects.pushesTitle;
  attributesSet_ = attributesSet_ || effects.setsAttributes;
  if (effects.cursor != CursorAfter::kUnmoved) {
    midLine_ = effects.cursor == CursorAfter::kMidLine;
  }
}

void TerminalSession::restore() {
  std::lock_guard<std::mutex> hold(lock_);
  if (muted_) {
    return;
  }
  // Muting comes before the terminal check, so output to a file or pipe stops here too, and a
  // second restore() writes nothing.
  muted_ = true;
  if (!terminal_) {
    return;
  }
  std::string bytes;
  // Colours are reset before the line end, so that a line scrolled in does not take the background
  // colour.
  if (attributesSet_) {
    bytes += kResetAttributes;
  }
  if (midLine_) {
    bytes += kTerminalLineEnd;
  }
  if (titlePushed_) {
    bytes += kPopTitle;
  }
  writeAll(fd_, bytes);
}

void TerminalConsole::createStatusConsole(TextView title) {
  if (!session_.showsTitle()) {
    return;
  }
  try {
    // The old title is pushed before the new one is set; restore() pops it again.
    std::string bytes = kPushTitle;
    bytes += "\x1b]2;";
    bytes += terminalUtf8FromText(title);
    bytes += "\x07";
    session_.send(bytes, {.pushesTitle = true});
  } catch (const std::bad_alloc&) {
    // No title then; the run goes on.
  }
}

void TerminalConsole::setTextColour(int32_t foreground, int32_t background) {
  // A value outside 0 to 15 would spill into the other half of the packed attribute, so the call
  // leaves the current colours alone.
  if (foreground < 0 || background < 0 || foreground >= 16 ||
      background >= 16) {
    return;
  }
  attribute_ = background * 16 + foreground;
}

void TerminalConsole::emitText(TextView text) { emit(text, false); }

void TerminalConsole::emitLine(TextView text) { emit(text, true); }

void TerminalConsole::emit(TextView text, bool lineEnd) {
  try {
    if (!session_.isTerminal()) {
      std::string bytes = utf16LeBytes(text);
      if (lineEnd) {
        bytes += utf16LeBytes(u"\r\n");
      }
      session_.send(bytes, {});
      return;
    }
    // Asked before `shownAttribute_` is updated; afterwards the answer would be false and
    // restore() would not reset the colours.
    const bool setsAttributes = changesColour();
    const std::string bytes = terminalItem(text, lineEnd);
    // Updated only once the item is built: if memory runs out before that, the next item still
    // carries the colour change.
    shownAttribute_ = attribute_;
    session_.send(bytes, {.setsAttributes = setsAttributes,
                          .cursor = cursorAfter(text, lineEnd)});
  } catch (const std::bad_alloc&) {
    // Without memory for the item nothing is written.
  }
}

std::string TerminalConsole::terminalItem(TextView text, bool lineEnd) {
  std::string bytes;
  if (changesColour()) {
    bytes = sgrForAttribute(attribute_);
  }
  bytes += terminalUtf8FromText(text);
  if (lineEnd) {
    bytes += kTerminalLineEnd;
  }
  return bytes;
}

bool TerminalConsole::changesColour() const {
  return session_.showsColours() && attribute_ != shownAttribute_;
}

namespace {

// Lives as long as the process, so that a close event can put the terminal
// back at any moment, also while main() returns.
TerminalSession& standardOutputSession() {
  static TerminalSession* const session = new TerminalSession(
      STDOUT_FILENO, isatty(STDOUT_FILENO) == 1,
      terminalAbilitiesFrom(std::getenv("NO_COLOR"), std::getenv("TERM")));
  return *session;
}

}  // namespace

std::unique_ptr<StatusConsole> makeStandardOutputConsole() {
  return std::make_unique<TerminalConsole>(standardOutputSession());
}

void restoreStandardOutputTerminal() { standardOutputSession().restore(); }

}  // namespace warblet
