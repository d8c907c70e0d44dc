#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "devices/posix/posix_devices.h"
#include "devices/posix/terminal_console.h"
#include "devices/posix/write_all.h"
#include "platform/lock_within.h"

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

// A new file description of what `fd` names, for writing without blocking;
// -1 when there is none to be had. It appends: a new description starts at
// offset 0, and where `fd` names a file rather than a terminal, writing there
// would overwrite what the items wrote instead of following it.
int reopenWithoutBlocking(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(),
                O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Writes `bytes` to a descriptor that does not block, waiting for room at
// most `bound` in all; what does not fit by then is given up.
void writeWithin(int fd, std::string_view bytes,
                 std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno != EAGAIN) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
    ::poll(&ready, 1, static_cast<int>(left.count()));
    // A terminal reports room while another writer holds it: pace the
    // retries.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// ANSI colour numbers count red 1, green 2, blue 4; console indices the other
// way round.
int ansiColour(int32_t index) {
  return ((index & 1) != 0 ? 4 : 0) | ((index & 2) != 0 ? 2 : 0) |
         ((index & 4) != 0 ? 1 : 0);
}

CursorAfter cursorAfter(TextView text, bool lineEnd) {
  if (lineEnd) {
    return CursorAfter::kLineStart;
  }
  return text.empty() ? CursorAfter::kUnmoved : CursorAfter::kMidLine;
}

}  // namespace

TerminalAbilities terminalAbilitiesFrom(const char* noColour,
                                        const char* term) {
  const bool dumb = term != nullptr && std::string_view(term) == "dumb";
  const bool colourless = noColour != nullptr && *noColour != '\0';
  return {.colours = !dumb && !colourless, .title = !dumb};
}

std::string sgrForAttribute(int32_t attribute) {
  const int32_t foreground = attribute & 0xF;
  const int32_t background = (attribute >> 4) & 0xF;
  const int fg = ((foreground & 8) != 0 ? 90 : 30) + ansiColour(foreground);
  // Background 0 is the console's default, which on a terminal is the
  // terminal's own (a light one stays light).
  const int bg = background == 0 ? 49
                                 : ((background & 8) != 0 ? 100 : 40) +
                                       ansiColour(background);
  return "\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

void TerminalSession::send(std::string_view bytes, TerminalEffects effects) {
  std::lock_guard<std::mutex> hold(lock_);
  if (muted_) {
    return;
  }
  writeAll(fd_, bytes);
  if (effects.pushesTitle) {
    titlePushed_ = true;
  }
  if (effects.setsAttributes) {
    attributesSet_ = true;
  }
  if (effects.cursor != CursorAfter::kUnmoved) {
    midLine_ = effects.cursor == CursorAfter::kMidLine;
  }
}

std::string TerminalSession::restoreBytes(bool writerStuck) const {
  std::string bytes;
  // Past a stuck item the attributes (where colours are shown at all) and
  // the line are reset whatever it held: both are harmless where nothing
  // needed them. The title is popped only once its push is known to have
  // gone out.
  if (attributesSet_ || (writerStuck && abilities_.colours)) {
    bytes += kResetAttributes;
  }
  if (midLine_ || writerStuck) {
    bytes += kTerminalLineEnd;
  }
  if (titlePushed_) {
    bytes += kPopTitle;
  }
  return bytes;
}

void TerminalSession::restore() {
  std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
  if (lockWithin(lock_, kRestoreLockWait)) {
    hold = std::unique_lock<std::mutex>(lock_, std::adopt_lock);
  }
  if (muted_.exchange(true) || !terminal_) {
    return;
  }
  const std::string bytes = restoreBytes(!hold.owns_lock());
  // A file description of its own that never blocks: a writer stuck on the
  // terminal holds the kernel's write lock of the terminal, and the
  // descriptor the consoles share is the shell's as well, whose flags are
  // not ours to change.
  const int own = reopenWithoutBlocking(fd_);
  if (own >= 0) {
    writeWithin(own, bytes, kRestoreWriteWait);
    ::close(own);
  } else if (hold.owns_lock()) {
    // Nobody else writes: the shared descriptor, once the terminal has room.
    pollfd ready{.fd = fd_, .events = POLLOUT, .revents = 0};
    if (::poll(&ready, 1, static_cast<int>(kRestoreWriteWait.count())) == 1) {
      writeAll(fd_, bytes);
    }
  }
}

void TerminalConsole::createStatusConsole(TextView title) {
  if (!session_.showsTitle()) {
    return;
  }
  try {
    std::string bytes = kPushTitle;
    bytes += "\x1b]2;";
    bytes += terminalUtf8FromText(title);
    bytes += "\x07";
    session_.send(bytes, {.pushesTitle = true});
  } catch (const std::bad_alloc&) {
    // No title then; the run goes on.
  }
}

void TerminalConsole::writeItem(TextView text, bool lineEnd) {
  try {
    if (!session_.isTerminal()) {
      session_.send(redirectedItemBytes(text, lineEnd), {});
      return;
    }
    const bool setsAttributes = changesColour();
    const std::string bytes = terminalItem(text, lineEnd);
    shownAttribute_ = attribute();
    session_.send(bytes, {.setsAttributes = setsAttributes,
                          .cursor = cursorAfter(text, lineEnd)});
  } catch (const std::bad_alloc&) {
    // Without memory for the item nothing is written.
  }
}

std::string TerminalConsole::terminalItem(TextView text, bool lineEnd) {
  std::string bytes;
  if (changesColour()) {
    bytes = sgrForAttribute(attribute());
  }
  bytes += terminalUtf8FromText(text);
  if (lineEnd) {
    bytes += kTerminalLineEnd;
  }
  return bytes;
}

bool TerminalConsole::changesColour() const {
  return session_.showsColours() && attribute() != shownAttribute_;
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
