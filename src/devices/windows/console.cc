/*
 * Sends text and the window title to standard output: a console gets UTF-16 units and a colour
 * attribute, anything else gets bytes through WriteFile. WindowsConsole passes its calls to a
 * ConsoleSession, which saves the attribute and title it finds at construction and notes which of
 * them it has changed. One lock covers title, writes and restore(), so they may come from
 * different threads; restore() puts the console back once and silences the session for good.
 */
#include <new>
#include <string_view>

#include "devices/windows/windows_console.h"
#include "platform/text.h"

namespace warblet {
namespace {

constexpr wchar_t kLineEnd[] = L"\r\n";
constexpr DWORD kMaxWriteUnits = 16384;  // WriteConsoleW's comfortable size

bool writeConsoleUnits(HANDLE output, std::wstring_view units) {
  while (!units.empty()) {
    const DWORD chunk = units.size() > kMaxWriteUnits
                            ? kMaxWriteUnits
                            : static_cast<DWORD>(units.size());
    DWORD written = 0;
    // A call that succeeds but writes nothing counts as a failure, or the loop would never end.
    if (WriteConsoleW(output, units.data(), chunk, &written, nullptr) == 0 ||
        written == 0) {
      return false;
    }
    units.remove_prefix(written);
  }
  return true;
}

std::optional<std::wstring> currentTitle() {
  std::wstring title(1024, L'\0');
  // An empty title is 0 as well, told from a failure only by the last error,
  // which an earlier call may have left set.
  SetLastError(ERROR_SUCCESS);
  const DWORD length =
      GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size()));
  if (length == 0 && GetLastError() != ERROR_SUCCESS) return std::nullopt;
  // Cuts at the first NUL, so the unused rest of the buffer does not become part of the title.
  title.resize(wcsnlen(title.c_str(), title.size()));
  return title;
}

// NO_COLOR set to anything but the empty text asks for no colours.
bool coloursWanted() {
  wchar_t value[2] = {};
  // Two units are enough, since only zero or not matters: unset and empty give 0, "1" gives 1, and
  // "yes", which does not fit, gives the needed size 4.
  return GetEnvironmentVariableW(L"NO_COLOR", value, 2) == 0;
}

std::optional<WORD> currentAttribute(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output, &info) == 0) return std::nullopt;
  return info.wAttributes;
}

}  // namespace

bool isConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetConsoleMode(handle, &mode) != 0;
}

bool writeAllToHandle(HANDLE handle, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // WriteFile counts in a DWORD, so a larger size_t goes out in pieces of at most 1 GiB.
    const DWORD chunk =
        size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (WriteFile(handle, bytes, chunk, &written, nullptr) == 0 ||
        written == 0) {
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

std::wstring wideFromText(TextView text) {
  return std::wstring(text.begin(), text.end());
}

Text textFromWide(std::wstring_view wide) {
  return Text(wide.begin(), wide.end());
}

ConsoleSession::ConsoleSession(HANDLE output, bool isConsole, bool colours)
    : output_(output), console_(isConsole), colours_(colours) {
  if (console_) {
    savedAttribute_ = currentAttribute(output_);
    savedTitle_ = currentTitle();
  }
}

void ConsoleSession::setTitle(TextView title) {
  std::lock_guard<std::mutex> hold(lock_);
  if (muted_ || !console_) return;
  const std::wstring wide =
      wideFromText(textFromUtf8(terminalUtf8FromText(title)));
  // Stays true once a title has been set, even if a later call fails, because the saved one must
  // still be put back.
  titleSet_ = SetConsoleTitleW(wide.c_str()) != 0 || titleSet_;
}

void ConsoleSession::write(TextView text, bool lineEnd, uint16_t attribute) {
  std::lock_guard<std::mutex> hold(lock_);
  if (muted_) return;
  if (console_) {
    writeConsole(text, lineEnd, attribute);
  } else {
    writeRaw(text, lineEnd);
  }
}

void ConsoleSession::writeRaw(TextView text, bool lineEnd) {
  const std::string bytes = redirectedItemBytes(text, lineEnd);
  writeAllToHandle(output_, bytes.data(), bytes.size());
}

void ConsoleSession::writeConsole(TextView text, bool lineEnd,
                                  uint16_t attribute) {
  if (colours_) {
    attributeSet_ =
        SetConsoleTextAttribute(output_, attribute) != 0 || attributeSet_;
  }
  std::wstring units = wideFromText(textFromUtf8(terminalUtf8FromText(text)));
  if (lineEnd) units += kLineEnd;
  // The colour and title flags stay as they are, so restore() still undoes what did succeed.
  if (!writeConsoleUnits(output_, units)) {
    // Not a console after all: the raw code units, as for a file.
    writeRaw(text, lineEnd);
    return;
  }
  if (lineEnd) {
    midLine_ = false;
  } else if (!text.empty()) {
    midLine_ = true;
  }
}

void ConsoleSession::restore() {
  std::lock_guard<std::mutex> hold(lock_);
  if (muted_) return;
  // Set before the console check, so that redirected output falls silent too and a second
  // restore() does nothing.
  muted_ = true;
  if (!console_) return;
  if (attributeSet_ && savedAttribute_) {
    SetConsoleTextAttribute(output_, *savedAttribute_);
  }
  // Comes after the attribute is back, so whatever follows starts on a fresh line in the original
  // colours.
  if (midLine_) writeConsoleUnits(output_, kLineEnd);
  if (titleSet_ && savedTitle_) SetConsoleTitleW(savedTitle_->c_str());
}

void WindowsConsole::createStatusConsole(TextView title) {
  try {
    session_.setTitle(title);
  } catch (const std::bad_alloc&) {
    // No title then; the run goes on.
  }
}

void WindowsConsole::writeItem(TextView text, bool lineEnd) {
  try {
    session_.write(text, lineEnd, static_cast<uint16_t>(attribute()));
  } catch (const std::bad_alloc&) {
    // Without memory for the item nothing is written.
  }
}

ConsoleSession& standardOutputSession() {
  // Never deleted, so the session stays usable while the process is ending.
  static ConsoleSession* const session = [] {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return new ConsoleSession(output, isConsoleHandle(output), coloursWanted());
  }();
  return *session;
}

}  // namespace warblet
