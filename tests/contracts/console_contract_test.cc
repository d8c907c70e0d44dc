// What every StatusConsole promises (platform/console.h), checked on each
// console the system builds, read back from where it writes, and on the
// fake: the items in order with their line ends, each one there when its
// call returns; the colour rule; text passed on whole; the title where the
// device has one. Then what every console promises on a stream that is no
// console: the exact UTF-16 LE units, and nothing once put back.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/text.h"
#include "tests/fakes/fakes.h"

#if defined(_WIN32)
#include "devices/windows/error_line_console.h"
#include "devices/windows/windows_console.h"
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include "devices/web/web_devices.h"
#else
#include <sys/mman.h>
#include <unistd.h>

#include "devices/posix/plain_line_console.h"
#include "devices/posix/terminal_console.h"
#endif

namespace warblet {
namespace {

// What a console has shown, as one text: every line end is "\n" and, where
// the device shows colours, "{N}" stands before the first character (or
// line end) written in attribute N after one in another.
class ScreenText {
 public:
  explicit ScreenText(bool colours) : colours_(colours) {}

  void attribute(int32_t attribute) { attribute_ = attribute; }
  void text(TextView text) {
    for (char16_t unit : text) character(unit);
  }
  void lineEnd() { character(u'\n'); }
  const Text& shown() const { return shown_; }

 private:
  void character(char16_t unit) {
    if (colours_ && attribute_ != marked_) {
      shown_ += textFromAscii("{" + std::to_string(attribute_) + "}");
      marked_ = attribute_;
    }
    shown_ += unit;
  }

  const bool colours_;
  int32_t attribute_ = -1;
  int32_t marked_ = -1;
  Text shown_;
};

// A console as the contract sees it: the console, and what it has shown so
// far, read from wherever it writes.
class ConsoleUnderTest {
 public:
  virtual ~ConsoleUnderTest() = default;
  virtual StatusConsole& console() = 0;
  virtual Text screen() = 0;
  // The title the device shows, or nothing where it shows none.
  virtual std::optional<Text> title() = 0;
};

// A console on a stream that is no console: the bytes written so far, and
// its session put back.
class RedirectedUnderTest : public ConsoleUnderTest {
 public:
  virtual std::string bytes() = 0;
  virtual void restore() = 0;
};

struct ConsoleMaker {
  const char* name;
  bool colours;  // whether the device shows them
  bool title;    // whether it shows a title
  std::function<std::unique_ptr<ConsoleUnderTest>()> make;
};

struct RedirectedMaker {
  const char* name;
  std::function<std::unique_ptr<RedirectedUnderTest>()> make;
};

void PrintTo(const ConsoleMaker& maker, std::ostream* out) {
  *out << maker.name;
}

class FakeUnderTest : public ConsoleUnderTest {
 public:
  StatusConsole& console() override { return fake_; }
  Text screen() override {
    ScreenText screen(true);
    for (const ConsoleItem& item : fake_.items) {
      screen.attribute(item.attribute);
      screen.text(item.text);
      if (item.lineEnd) screen.lineEnd();
    }
    return screen.shown();
  }
  std::optional<Text> title() override {
    if (fake_.titles.empty()) return std::nullopt;
    return fake_.titles.back();
  }

 private:
  FakeConsole fake_;
};

#if !defined(__EMSCRIPTEN__)

// The screen of UTF-16 LE units with CR LF line ends, as every console
// writes where the output is no console.
Text screenOfUtf16Le(const std::string& bytes) {
  ScreenText screen(false);
  Text units;
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    units += static_cast<char16_t>(static_cast<uint8_t>(bytes[at]) |
                                   static_cast<uint8_t>(bytes[at + 1]) << 8);
  }
  size_t start = 0;
  for (size_t end = units.find(u"\r\n"); end != Text::npos;
       end = units.find(u"\r\n", start)) {
    screen.text(TextView(units).substr(start, end - start));
    screen.lineEnd();
    start = end + 2;
  }
  screen.text(TextView(units).substr(start));
  return screen.shown();
}

// The screen of UTF-8 lines ended by LF, as the tools' message consoles
// write them.
Text screenOfUtf8Lines(const std::string& bytes) {
  ScreenText screen(false);
  size_t start = 0;
  for (size_t end = bytes.find('\n'); end != std::string::npos;
       end = bytes.find('\n', start)) {
    screen.text(textFromUtf8(bytes.substr(start, end - start)));
    screen.lineEnd();
    start = end + 1;
  }
  screen.text(textFromUtf8(bytes.substr(start)));
  return screen.shown();
}

#endif

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)

// ANSI colour numbers count red 1, green 2, blue 4; console indices the
// other way round.
int32_t consoleIndexOfAnsi(int ansi) {
  return ((ansi & 1) != 0 ? 4 : 0) | (ansi & 2) | ((ansi & 4) != 0 ? 1 : 0);
}

// What a terminal shows of the bytes it was sent: UTF-8 text, CR LF line
// ends, SGR colours ("ESC [ fg ; bg m") and the title ("ESC ] 2 ; title
// BEL"); the title stack's sequences show nothing.
class TerminalScreen {
 public:
  explicit TerminalScreen(const std::string& bytes) {
    size_t at = 0;
    std::string run;
    while (at < bytes.size()) {
      if (bytes[at] == '\x1b' && at + 1 < bytes.size()) {
        screen_.text(textFromUtf8(run));
        run.clear();
        at = sequence(bytes, at);
      } else if (bytes.compare(at, 2, "\r\n") == 0) {
        screen_.text(textFromUtf8(run));
        run.clear();
        screen_.lineEnd();
        at += 2;
      } else {
        run += bytes[at++];
      }
    }
    screen_.text(textFromUtf8(run));
  }
  Text shown() const { return screen_.shown(); }
  std::optional<Text> title() const { return title_; }

 private:
  // Reads the sequence at `at`; returns where the text goes on (the end, for
  // a sequence that never ends).
  size_t sequence(const std::string& bytes, size_t at) {
    if (bytes[at + 1] == ']') {
      const size_t bell = bytes.find('\x07', at);
      if (bell == std::string::npos) return bytes.size();
      const std::string body = bytes.substr(at + 2, bell - at - 2);
      if (body.rfind("2;", 0) == 0) title_ = textFromUtf8(body.substr(2));
      return bell + 1;
    }
    const size_t end = bytes.find_first_of("mt", at);
    if (end == std::string::npos) return bytes.size();
    if (bytes[end] == 'm') {
      int foreground = 0;
      int background = 0;
      if (std::sscanf(bytes.c_str() + at, "\x1b[%d;%dm", &foreground,
                      &background) == 2) {
        const int32_t fg = foreground >= 90
                               ? 8 | consoleIndexOfAnsi(foreground - 90)
                               : consoleIndexOfAnsi(foreground - 30);
        // 49 is the terminal's default background, the console's 0.
        const int32_t bg = background == 49 ? 0
                           : background >= 100
                               ? 8 | consoleIndexOfAnsi(background - 100)
                               : consoleIndexOfAnsi(background - 40);
        screen_.attribute(bg * 16 + fg);
      }
    }
    return end + 1;
  }

  ScreenText screen_{true};
  std::optional<Text> title_;
};

// Everything written to a memory file, read back at any moment.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("console", MFD_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int fd() const { return fd_; }
  std::string bytes() const {
    std::string bytes;
    char chunk[65536];
    ssize_t got = 0;
    while ((got = pread(fd_, chunk, sizeof chunk,
                        static_cast<off_t>(bytes.size()))) > 0) {
      bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
  }

 private:
  const int fd_;
};

class TerminalUnderTest : public RedirectedUnderTest {
 public:
  TerminalUnderTest(bool isTerminal, TerminalAbilities abilities)
      : session_(file_.fd(), isTerminal, abilities), console_(session_) {}
  StatusConsole& console() override { return console_; }
  Text screen() override {
    if (!session_.isTerminal()) return screenOfUtf16Le(file_.bytes());
    return TerminalScreen(file_.bytes()).shown();
  }
  std::optional<Text> title() override {
    return TerminalScreen(file_.bytes()).title();
  }
  std::string bytes() override { return file_.bytes(); }
  void restore() override { session_.restore(); }

 private:
  MemoryFile file_;
  TerminalSession session_;
  TerminalConsole console_;
};

class PlainLineUnderTest : public ConsoleUnderTest {
 public:
  PlainLineUnderTest() : console_(file_.fd()) {}
  StatusConsole& console() override { return console_; }
  Text screen() override { return screenOfUtf8Lines(file_.bytes()); }
  std::optional<Text> title() override { return std::nullopt; }

 private:
  MemoryFile file_;
  PlainLineConsole console_;
};

std::unique_ptr<TerminalUnderTest> redirectedTerminal() {
  return std::make_unique<TerminalUnderTest>(false, TerminalAbilities{});
}

const ConsoleMaker kSystemConsoles[] = {
    {"Terminal", true, true,
     [] {
       return std::make_unique<TerminalUnderTest>(true, TerminalAbilities{});
     }},
    {"TerminalWithoutColours", false, true,
     [] {
       return std::make_unique<TerminalUnderTest>(
           true, TerminalAbilities{.colours = false, .title = true});
     }},
    {"DumbTerminal", false, false,
     [] {
       return std::make_unique<TerminalUnderTest>(
           true, TerminalAbilities{.colours = false, .title = false});
     }},
    {"RedirectedTerminalConsole", false, false, redirectedTerminal},
    {"PlainLines", false, false,
     [] { return std::make_unique<PlainLineUnderTest>(); }},
};

const RedirectedMaker kRedirectedConsoles[] = {
    {"TerminalConsole", redirectedTerminal},
};

#elif defined(_WIN32)

// The reading end of a pipe that a console writes to, as when the output is
// redirected; read back at any moment without waiting.
class Pipe {
 public:
  Pipe() { EXPECT_NE(CreatePipe(&reader_, &writer_, nullptr, 1 << 20), 0); }
  ~Pipe() {
    CloseHandle(writer_);
    CloseHandle(reader_);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  HANDLE writer() const { return writer_; }
  const std::string& bytes() {
    DWORD waiting = 0;
    while (PeekNamedPipe(reader_, nullptr, 0, nullptr, &waiting, nullptr) !=
               0 &&
           waiting > 0) {
      std::string chunk(waiting, '\0');
      DWORD got = 0;
      if (ReadFile(reader_, chunk.data(), waiting, &got, nullptr) == 0) break;
      bytes_.append(chunk, 0, got);
    }
    return bytes_;
  }

 private:
  HANDLE reader_ = nullptr;
  HANDLE writer_ = nullptr;
  std::string bytes_;
};

class WindowsUnderTest : public RedirectedUnderTest {
 public:
  WindowsUnderTest() : session_(pipe_.writer(), false), console_(session_) {}
  StatusConsole& console() override { return console_; }
  Text screen() override { return screenOfUtf16Le(pipe_.bytes()); }
  std::optional<Text> title() override { return std::nullopt; }
  std::string bytes() override { return pipe_.bytes(); }
  void restore() override { session_.restore(); }

 private:
  Pipe pipe_;
  ConsoleSession session_;
  WindowsConsole console_;
};

class ErrorLineUnderTest : public ConsoleUnderTest {
 public:
  ErrorLineUnderTest() : console_(pipe_.writer(), false) {}
  StatusConsole& console() override { return console_; }
  Text screen() override { return screenOfUtf8Lines(pipe_.bytes()); }
  std::optional<Text> title() override { return std::nullopt; }

 private:
  Pipe pipe_;
  ErrorLineConsole console_;
};

const ConsoleMaker kSystemConsoles[] = {
    {"RedirectedWindowsConsole", false, false,
     [] { return std::make_unique<WindowsUnderTest>(); }},
    {"ErrorLines", false, false,
     [] { return std::make_unique<ErrorLineUnderTest>(); }},
};

const RedirectedMaker kRedirectedConsoles[] = {
    {"WindowsConsole", [] { return std::make_unique<WindowsUnderTest>(); }},
};

#else  // the browser's console, handing its items to a host of the test's

EM_JS(void, console_contract_listen, (), {
  const heard = {items : [], titles : []};
  Module.consoleContract = heard;
  Module.warbletHost = Module.warbletHost || {};
  Module.warbletHost.item =
      function(stream, text, foreground, background, newline) {
    heard.items.push({text, foreground, background, newline});
  };
  Module.warbletHost.title = function(text) { heard.titles.push(text); };
});

EM_JS(int, console_contract_count, (int titles), {
  return titles ? Module.consoleContract.titles.length
                : Module.consoleContract.items.length;
});

// Copies up to `room` units of item (or title) `index` to `units`, and its
// length, foreground, background and line end to `fields`.
EM_JS(void, console_contract_read,
      (int titles, int index, char16_t* units, int room, int* fields), {
        const item = titles ? {text : Module.consoleContract.titles[index]}
                            : Module.consoleContract.items[index];
        for (let at = 0; at < item.text.length && at < room; ++at) {
          HEAPU16[(units >> 1) + at] = item.text.charCodeAt(at);
        }
        HEAP32[fields >> 2] = item.text.length;
        HEAP32[(fields >> 2) + 1] = item.foreground | 0;
        HEAP32[(fields >> 2) + 2] = item.background | 0;
        HEAP32[(fields >> 2) + 3] = item.newline ? 1 : 0;
      });

struct HostItem {
  Text text;
  int32_t foreground;
  int32_t background;
  bool newline;
};

HostItem hostItem(bool titles, int index) {
  int fields[4] = {};
  console_contract_read(titles, index, nullptr, 0, fields);
  Text text(static_cast<size_t>(fields[0]), u'\0');
  console_contract_read(titles, index, text.data(), fields[0], fields);
  return {text, fields[1], fields[2], fields[3] != 0};
}

class WebUnderTest : public ConsoleUnderTest {
 public:
  WebUnderTest() : console_(makeWebConsole(WebStream::kStatus)) {
    console_contract_listen();
  }
  StatusConsole& console() override { return *console_; }
  Text screen() override {
    ScreenText screen(true);
    for (int index = 0; index < console_contract_count(0); ++index) {
      const HostItem item = hostItem(false, index);
      screen.attribute(item.background * 16 + item.foreground);
      screen.text(item.text);
      if (item.newline) screen.lineEnd();
    }
    return screen.shown();
  }
  std::optional<Text> title() override {
    const int count = console_contract_count(1);
    if (count == 0) return std::nullopt;
    return hostItem(true, count - 1).text;
  }

 private:
  std::unique_ptr<StatusConsole> console_;
};

const ConsoleMaker kSystemConsoles[] = {
    {"Web", true, true, [] { return std::make_unique<WebUnderTest>(); }},
};

#endif

// The screen without its colour marks, as a device without colours shows
// it.
Text withoutColours(const Text& screen) {
  Text plain;
  bool inMark = false;
  for (char16_t unit : screen) {
    if (unit == u'{') inMark = true;
    if (!inMark) plain += unit;
    if (unit == u'}') inMark = false;
  }
  return plain;
}

class ConsoleContract : public testing::TestWithParam<ConsoleMaker> {
 protected:
  std::unique_ptr<ConsoleUnderTest> device = GetParam().make();
  StatusConsole& console = device->console();

  Text expected(std::u16string_view screen) const {
    return GetParam().colours ? Text(screen) : withoutColours(Text(screen));
  }
};

// A run's stages, step by step: after every call the screen holds exactly
// what was written so far, so a stage text without line end is visible
// while its stage works. An empty text sets the colour and shows nothing.
TEST_P(ConsoleContract, EveryItemIsShownInOrderWhenItsCallReturns) {
  struct Step {
    std::function<void(StatusConsole&)> call;
    std::u16string_view screen;
  };
  const Step steps[] = {
      {[](StatusConsole& c) { c.setTextColour(8, 0); }, u""},
      {[](StatusConsole& c) { c.emitLine(u"@ https://ferrovane.example"); },
       u"{8}@ https://ferrovane.example\n"},
      {[](StatusConsole& c) { c.setTextColour(7, 0); },
       u"{8}@ https://ferrovane.example\n"},
      {[](StatusConsole& c) { c.emitLine(u""); },
       u"{8}@ https://ferrovane.example\n{7}\n"},
      {[](StatusConsole& c) { c.emitText(u"Processing data .."); },
       u"{8}@ https://ferrovane.example\n{7}\nProcessing data .."},
      {[](StatusConsole& c) {
         c.setTextColour(10, 0);
         c.emitLine(u" OK");
       },
       u"{8}@ https://ferrovane.example\n{7}\nProcessing data ..{10} OK\n"},
      {[](StatusConsole& c) {
         c.setTextColour(4, 0);
         c.emitText(u"");
       },
       u"{8}@ https://ferrovane.example\n{7}\nProcessing data ..{10} OK\n"},
      {[](StatusConsole& c) {
         c.setTextColour(7, 0);
         c.emitText(u"Init sound ..");
         c.setTextColour(12, 0);
         c.emitLine(u" FAIL");
       },
       u"{8}@ https://ferrovane.example\n{7}\nProcessing data ..{10} OK\n"
       u"{7}Init sound ..{12} FAIL\n"},
  };
  for (size_t at = 0; at < std::size(steps); ++at) {
    steps[at].call(console);
    EXPECT_EQ(device->screen(), expected(steps[at].screen)) << "step " << at;
  }
}

// A colour holds until the next one; an index outside 0 to 15, foreground
// or background, leaves the attribute as it was.
TEST_P(ConsoleContract, AColourHoldsAndIndicesOutsideTheRangeChangeNothing) {
  console.setTextColour(12, 0);
  console.emitText(u"a");
  console.emitText(u"b");
  const std::pair<int32_t, int32_t> outside[] = {
      {16, 0}, {0, 16}, {-1, 0}, {7, -1}, {100, 100}};
  for (const auto& [foreground, background] : outside) {
    console.setTextColour(foreground, background);
    console.emitText(u"c");
  }
  console.setTextColour(9, 1);
  console.emitLine(u"d");
  console.setTextColour(15, 0);
  console.emitLine(u"e");
  EXPECT_EQ(device->screen(), expected(u"{12}abccccc{25}d\n{15}e\n"));
}

// Whatever the text holds of ordinary characters arrives as it was, one
// item whole however long; a marker's text is just text to the console.
TEST_P(ConsoleContract, TextArrivesAsItWasAndWhole) {
  Text longItem;
  while (longItem.size() < 100000) longItem += u"4C2 8#D \u00e9 ";
  const Text texts[] = {u"\u00e9\u20ac \U0001F3B5 \u4e2d\u6587",
                        u"+",
                        u"-",
                        u"+ ",
                        u"++",
                        longItem};
  console.setTextColour(7, 0);
  Text all = u"{7}";
  for (const Text& text : texts) {
    console.emitLine(text);
    all += text + u"\n";
  }
  console.emitText(longItem);
  all += longItem;
  EXPECT_EQ(device->screen(), expected(all));
}

// The title shows where the device has one, and is never an item.
TEST_P(ConsoleContract, TheTitleShowsWhereTheDeviceHasOneAndIsNoItem) {
  console.createStatusConsole(u"Warblet by Ferrovane");
  EXPECT_EQ(device->screen(), u"");
  const std::optional<Text> title = device->title();
  if (GetParam().title) {
    EXPECT_EQ(title, std::optional<Text>(u"Warblet by Ferrovane"));
  } else {
    EXPECT_EQ(title, std::nullopt);
  }
}

std::vector<ConsoleMaker> everyConsole() {
  std::vector<ConsoleMaker> makers(std::begin(kSystemConsoles),
                                   std::end(kSystemConsoles));
  makers.push_back(
      {"Fake", true, true, [] { return std::make_unique<FakeUnderTest>(); }});
  return makers;
}

INSTANTIATE_TEST_SUITE_P(EveryConsole, ConsoleContract,
                         testing::ValuesIn(everyConsole()),
                         [](const testing::TestParamInfo<ConsoleMaker>& info) {
                           return std::string(info.param.name);
                         });

#if !defined(__EMSCRIPTEN__)

void PrintTo(const RedirectedMaker& maker, std::ostream* out) {
  *out << maker.name;
}

class RedirectedContract : public testing::TestWithParam<RedirectedMaker> {
 protected:
  std::unique_ptr<RedirectedUnderTest> device = GetParam().make();
  StatusConsole& console = device->console();
};

// Where the output is no console: the exact code units, low byte first,
// control characters and lone surrogates included (nothing is made inert),
// CR LF as two units, no byte-order mark, no colour and no title; once the
// session is put back (twice, as a close event and the end may both do),
// nothing more.
TEST_P(RedirectedContract, TheExactUtf16LeUnitsAndNothingOncePutBack) {
  console.createStatusConsole(u"Warblet by Ferrovane");
  console.setTextColour(10, 0);
  console.emitText(u"A\u00e9");
  const Text outside{u'\x1b',          u'[', u'm', char16_t{0xD800},
                     char16_t{0x009B}, u'\0'};
  console.emitLine(outside + u"\U0001F3B5");
  console.setTextColour(8, 0);
  console.emitText(u"");
  console.emitLine(u"");
  device->restore();
  device->restore();
  console.emitLine(u"after the restore");
  const std::string expected(
      "A\0\xE9\0"
      "\x1b\0[\0m\0\x00\xD8\x9B\0\0\0\x3C\xD8\xB5\xDF\r\0\n\0"
      "\r\0\n\0",
      28);
  EXPECT_EQ(device->bytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRedirectedConsole, RedirectedContract,
    testing::ValuesIn(kRedirectedConsoles),
    [](const testing::TestParamInfo<RedirectedMaker>& info) {
      return std::string(info.param.name);
    });

#endif

}  // namespace
}  // namespace warblet
