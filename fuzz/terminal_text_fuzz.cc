// Arbitrary UTF-16 (the bytes after the first three, read as little-endian
// units) through the terminal's inert form and through the consoles that use
// it. On a terminal, nothing that came from the text may drive it: the bytes
// written hold no control character but those of the console's own colour,
// title and line-end sequences, are valid UTF-8, and show the text itself in
// the inert form. Redirected, the console writes the exact units. The plain
// line console of the command-line tools shows the same inert form.
//
// The first three bytes pick the colours and whether the text ends a line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "devices/posix/plain_line_console.h"
#include "devices/posix/terminal_console.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

namespace warblet {
namespace {

// One in-memory file for every run, emptied before each use.
int scratchFile() {
  static const int fd = memfd_create("warblet-fuzz", MFD_CLOEXEC);
  require(fd >= 0);
  require(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

std::string scratchContents(int fd) {
  std::string bytes;
  char buffer[4096];
  off_t offset = 0;
  while (true) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
    require(got >= 0);
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
}

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Valid UTF-8 without any C0 control, DEL or C1 control.
bool isInertUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    size_t length = 0;
    uint32_t codePoint = 0;
    if (lead < 0x80) {
      length = 1;
      codePoint = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      codePoint = lead & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if (!isContinuation(next)) return false;
      codePoint = codePoint << 6 | (next & 0x3F);
    }
    const bool overlong = (length == 3 && codePoint < 0x800) ||
                          (length == 4 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    const bool control =
        codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
    if (overlong || surrogate || codePoint > 0x10FFFF || control) {
      return false;
    }
    i += length;
  }
  return true;
}

bool hasUnpairedSurrogate(TextView text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

bool hasControl(TextView text) {
  for (const char16_t unit : text) {
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) return true;
  }
  return false;
}

void checkInertForm(TextView text) {
  const std::string inert = terminalUtf8FromText(text);
  require(isInertUtf8(inert));
  if (!hasUnpairedSurrogate(text)) {
    require(textFromUtf8(utf8FromText(text)) == text);
    if (!hasControl(text)) require(inert == utf8FromText(text));
  }
}

// Takes one of the console's own sequences at `i`, returning its length, or
// 0 when the bytes there are none of them: CSI parameters ending in 'm' or
// 't', or the title sequence, whose text must be inert.
size_t ownSequenceLength(std::string_view bytes, size_t i,
                         std::string& shownTitle) {
  const std::string_view rest = bytes.substr(i);
  if (rest.starts_with("\x1b]2;")) {
    const size_t bell = rest.find('\x07');
    if (bell == std::string_view::npos) return 0;
    shownTitle = std::string(rest.substr(4, bell - 4));
    return isInertUtf8(shownTitle) ? bell + 1 : 0;
  }
  if (!rest.starts_with("\x1b[")) return 0;
  size_t k = 2;
  while (k < rest.size() &&
         ((rest[k] >= '0' && rest[k] <= '9') || rest[k] == ';')) {
    ++k;
  }
  if (k == 2 || k == rest.size() || (rest[k] != 'm' && rest[k] != 't')) {
    return 0;
  }
  return k + 1;
}

// The terminal's bytes without the console's own sequences and line ends:
// what they show. Aborts on any other control byte.
std::string shownText(std::string_view bytes, std::string& shownTitle) {
  std::string shown;
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] == '\x1b') {
      const size_t length = ownSequenceLength(bytes, i, shownTitle);
      require(length > 0);
      i += length;
    } else if (bytes.substr(i).starts_with("\r\n")) {
      i += 2;
    } else {
      shown.push_back(bytes[i++]);
    }
  }
  require(isInertUtf8(shown));
  return shown;
}

void checkTerminalConsole(TextView text, int32_t foreground, int32_t background,
                          bool lineEnd) {
  const int fd = scratchFile();
  TerminalSession session(fd, true);
  {
    TerminalConsole console(session);
    console.createStatusConsole(text);
    console.setTextColour(foreground, background);
    if (lineEnd) {
      console.emitLine(text);
    } else {
      console.emitText(text);
    }
  }
  session.restore();
  std::string shownTitle;
  const std::string shown = shownText(scratchContents(fd), shownTitle);
  require(shownTitle == terminalUtf8FromText(text));
  require(shown == terminalUtf8FromText(text));
}

void checkRedirectedConsole(TextView text, bool lineEnd) {
  const int fd = scratchFile();
  TerminalSession session(fd, false);
  TerminalConsole console(session);
  console.createStatusConsole(text);
  console.setTextColour(7, 0);
  Text expected(text);
  if (lineEnd) {
    console.emitLine(text);
    expected += u"\r\n";
  } else {
    console.emitText(text);
  }
  const std::string bytes = scratchContents(fd);
  require(bytes.size() == expected.size() * 2);
  for (size_t i = 0; i < expected.size(); ++i) {
    require(static_cast<uint8_t>(bytes[2 * i]) == (expected[i] & 0xFF));
    require(static_cast<uint8_t>(bytes[2 * i + 1]) == (expected[i] >> 8));
  }
}

void checkPlainLineConsole(TextView text) {
  const int fd = scratchFile();
  PlainLineConsole console(fd);
  console.emitText(text);
  console.emitLine(text);
  const std::string inert = terminalUtf8FromText(text);
  require(scratchContents(fd) == inert + inert + "\n");
}

}  // namespace
}  // namespace warblet

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace warblet;
  if (size < 3) return 0;
  const int32_t foreground = static_cast<int8_t>(data[0]) % 20;
  const int32_t background = static_cast<int8_t>(data[1]) % 20;
  const bool lineEnd = (data[2] & 1) != 0;
  const Text text = unitsFromBytes(data + 3, size - 3);
  checkInertForm(text);
  checkTerminalConsole(text, foreground, background, lineEnd);
  checkRedirectedConsole(text, lineEnd);
  checkPlainLineConsole(text);
  return 0;
}
