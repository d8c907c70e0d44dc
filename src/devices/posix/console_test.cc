#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "devices/posix/terminal_console.h"

namespace warblet {
namespace {

// A console writing into a pipe, so that the exact bytes can be read back.
class PipeConsole {
 public:
  explicit PipeConsole(bool isTerminal, TerminalAbilities abilities = {}) {
    EXPECT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0);
    session_ =
        std::make_unique<TerminalSession>(fds_[1], isTerminal, abilities);
    console_ = std::make_unique<TerminalConsole>(*session_);
  }
  ~PipeConsole() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  TerminalConsole& console() { return *console_; }
  TerminalSession& session() { return *session_; }

  // Everything written since the last call.
  std::string takeBytes() {
    std::string out;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(fds_[0], chunk, sizeof chunk)) > 0) {
      out.append(chunk, static_cast<size_t>(got));
    }
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<TerminalConsole> console_;
};

std::string utf16Le(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

TEST(TerminalConsoleTest, ForegroundIndicesFollowTheBitRule) {
  // 1 blue, 2 green, 4 red, 8 bright; 8 alone is bright black (dark grey).
  const int expectedForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                      90, 94, 92, 96, 91, 95, 93, 97};
  for (int32_t index = 0; index < 16; ++index) {
    PipeConsole pipe(true);
    pipe.console().setTextColour(index, 0);
    pipe.console().emitText(u"x");
    EXPECT_EQ(pipe.takeBytes(),
              "\x1b[" + std::to_string(expectedForeground[index]) + ";49mx")
        << "index " << index;
  }
  // Background 0 is the terminal's default, not black.
  EXPECT_EQ(sgrForAttribute(7), "\x1b[37;49m");
  EXPECT_EQ(sgrForAttribute(8 * 16 + 7), "\x1b[37;100m");
  EXPECT_EQ(sgrForAttribute(1 * 16 + 7), "\x1b[37;44m");
  EXPECT_EQ(sgrForAttribute(12 * 16 + 10), "\x1b[92;101m");
}

TEST(TerminalConsoleTest, TerminalRunShowsTitleColoursAndRestoresAll) {
  PipeConsole pipe(true);
  TerminalConsole& console = pipe.console();
  console.createStatusConsole(u"Warblet by Ferrovane");
  console.setTextColour(8, 0);
  console.emitLine(u"@ https://ferrovane.example");
  console.setTextColour(7, 0);
  console.emitLine(u"");
  console.emitText(u"Init sound ..");
  console.setTextColour(10, 0);
  console.emitLine(u" OK");
  console.setTextColour(16, 0);  // out of range: attribute unchanged
  console.emitText(u"x");
  console.setTextColour(7, 16);
  console.emitText(u"y");
  pipe.session().restore();
  pipe.session().restore();
  console.emitLine(u"never shown");
  EXPECT_EQ(pipe.takeBytes(),
            "\x1b[22;0t\x1b]2;Warblet by Ferrovane\x07"
            "\x1b[90;49m@ https://ferrovane.example\r\n"
            "\x1b[37;49m\r\n"
            "Init sound .."
            "\x1b[92;49m OK\r\n"
            "x"
            "y"
            "\x1b[0m\r\n\x1b[23;0t");
}

TEST(TerminalConsoleTest, AbilitiesFollowNoColorAndDumbTerminals) {
  struct Case {
    const char* noColour;
    const char* term;
    bool colours;
    bool title;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, true}, {nullptr, "xterm-256color", true, true},
      {"", "xterm", true, true},      {"1", "xterm", false, true},
      {"0", nullptr, false, true},    {nullptr, "dumb", false, false},
      {"1", "dumb", false, false},    {nullptr, "dumb-ish", true, true},
      {nullptr, "", true, true},
  };
  for (const Case& c : cases) {
    const TerminalAbilities abilities =
        terminalAbilitiesFrom(c.noColour, c.term);
    const std::string name = std::string("NO_COLOR=") +
                             (c.noColour ? c.noColour : "(unset)") +
                             " TERM=" + (c.term ? c.term : "(unset)");
    EXPECT_EQ(abilities.colours, c.colours) << name;
    EXPECT_EQ(abilities.title, c.title) << name;
  }
}

// The same run without colours, and without any escape sequence: the same
// text and line ends, and a restore that undoes only what was sent.
TEST(TerminalConsoleTest, NarrowedTerminalsGetTheSameTextWithoutSequences) {
  struct Case {
    const char* name;
    TerminalAbilities abilities;
    std::string title;
    std::string restore;
  };
  const Case cases[] = {
      {"no colours",
       {.colours = false, .title = true},
       "\x1b[22;0t\x1b]2;Warblet by Ferrovane\x07",
       "\r\n\x1b[23;0t"},
      {"dumb", {.colours = false, .title = false}, "", "\r\n"},
  };
  for (const Case& c : cases) {
    PipeConsole pipe(true, c.abilities);
    TerminalConsole& console = pipe.console();
    console.createStatusConsole(u"Warblet by Ferrovane");
    console.setTextColour(8, 0);
    console.emitLine(u"@ https://ferrovane.example");
    console.setTextColour(7, 0);
    console.emitText(u"Open file \"\x1b[2J\" ..");
    console.setTextColour(12, 0);
    console.emitLine(u" FAIL");
    console.setTextColour(4, 0);
    console.emitText(u"x");
    pipe.session().restore();
    EXPECT_EQ(pipe.takeBytes(), c.title +
                                    "@ https://ferrovane.example\r\n"
                                    "Open file \"^[[2J\" .. FAIL\r\n"
                                    "x" +
                                    c.restore)
        << c.name;
  }
  // Redirected output is the exact UTF-16 whatever the environment says.
  PipeConsole redirected(false, {.colours = false, .title = false});
  redirected.console().setTextColour(10, 0);
  redirected.console().emitLine(u" OK");
  EXPECT_EQ(redirected.takeBytes(), utf16Le(u" OK\r\n"));
}

TEST(TerminalConsoleTest, RestoreUndoesOnlyWhatWasChanged) {
  struct Case {
    const char* name;
    void (*act)(TerminalConsole&);
    std::string restoreBytes;
  };
  const Case cases[] = {
      {"nothing written", [](TerminalConsole&) {}, ""},
      {"title only", [](TerminalConsole& c) { c.createStatusConsole(u"t"); },
       "\x1b[23;0t"},
      {"text at the terminal's own colours",
       [](TerminalConsole& c) { c.emitText(u"a"); }, "\r\n"},
      {"colour set, line ended",
       [](TerminalConsole& c) {
         c.setTextColour(9, 0);
         c.emitLine(u"No file specified");
       },
       "\x1b[0m"},
      {"colour set by an empty text",
       [](TerminalConsole& c) {
         c.setTextColour(4, 0);
         c.emitText(u"");
       },
       "\x1b[0m"},
  };
  for (const Case& c : cases) {
    PipeConsole pipe(true);
    c.act(pipe.console());
    pipe.takeBytes();
    pipe.session().restore();
    EXPECT_EQ(pipe.takeBytes(), c.restoreBytes) << c.name;
  }
}

TEST(TerminalConsoleTest, TerminalShowsOutsideTextInInertForm) {
  PipeConsole pipe(true);
  pipe.console().setTextColour(7, 0);
  pipe.console().emitText(u"Open file \"\x1b]2;owned\x07\u009b2J\" ..");
  pipe.console().emitLine(Text{u'a', char16_t{0xD800}});
  EXPECT_EQ(pipe.takeBytes(),
            "\x1b[37;49mOpen file \"^[]2;owned^G<U+009B>2J\" .."
            "a\xEF\xBF\xBD\r\n");
}

// A restore from another thread in the middle of the run: it comes after
// whole items only, exactly once, and nothing follows it. The closer starts
// once items are being written, and the writer goes on well past the
// restore, so that it always lands among them.
TEST(TerminalConsoleTest, RestoreFromAnotherThreadIsTheLastThingWritten) {
  PipeConsole pipe(true);
  std::string bytes;
  TerminalConsole& console = pipe.console();
  console.createStatusConsole(u"t");
  std::atomic<int> emitted{0};
  std::atomic<bool> restored{false};
  std::thread closer([&] {
    while (emitted.load() < 100) std::this_thread::yield();
    pipe.session().restore();
    restored = true;
  });
  int count = 0;
  for (int after = 0; after < 1000; ++count) {
    if (restored.load()) ++after;
    console.setTextColour(count % 2 == 0 ? 7 : 10, 0);
    console.emitText(u"item");
    emitted.store(count + 1);
    bytes += pipe.takeBytes();
  }
  closer.join();
  bytes += pipe.takeBytes();
  const std::string restore = "\x1b[0m\r\n\x1b[23;0t";
  ASSERT_GE(bytes.size(), restore.size());
  EXPECT_EQ(bytes.substr(bytes.size() - restore.size()), restore);
  EXPECT_EQ(bytes.find("\x1b[23;0t"), bytes.size() - 7);
  std::string all = "\x1b[22;0t\x1b]2;t\x07";
  for (int i = 0; i < count; ++i) {
    all += i % 2 == 0 ? "\x1b[37;49mitem" : "\x1b[92;49mitem";
  }
  const std::string items = bytes.substr(0, bytes.size() - restore.size());
  EXPECT_EQ(all.substr(0, items.size()), items);
  EXPECT_EQ(items.substr(items.size() - 4), "item");
}

// A terminal that is a file (as a test or a script may give the session):
// the restore follows what the items wrote and overwrites none of it, with
// or without a line to end.
TEST(TerminalConsoleTest, RestoreOnAFileFollowsTheItems) {
  struct Case {
    bool lineEnd;
    std::string restore;
  };
  for (const Case& c : {Case{false, "\x1b[0m\r\n\x1b[23;0t"},
                        Case{true, "\x1b[0m\x1b[23;0t"}}) {
    const int fd = memfd_create("terminal", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    TerminalSession session(fd, true);
    TerminalConsole console(session);
    console.createStatusConsole(u"title");
    console.setTextColour(10, 0);
    if (c.lineEnd) {
      console.emitLine(u"\u00e9\u20ac");
    } else {
      console.emitText(u"\u00e9\u20ac");
    }
    session.restore();
    std::string bytes(4096, '\0');
    const ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
    ASSERT_GE(got, 0);
    bytes.resize(static_cast<size_t>(got));
    EXPECT_EQ(bytes, "\x1b[22;0t\x1b]2;title\x07\x1b[92;49m\u00e9\u20ac" +
                         std::string(c.lineEnd ? "\r\n" : "") + c.restore)
        << "line end: " << c.lineEnd;
    ::close(fd);
  }
}

// A terminal that nobody reads: the writer is stuck in the middle of an item
// (or the terminal is full), and the restore neither waits for it nor
// blocks; the reset is given up where it does not fit, and nothing is
// written after it once the terminal drains.
TEST(TerminalConsoleTest, RestoreDoesNotWaitForATerminalThatIsNotRead) {
  for (const bool writerStuck : {true, false}) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);  // blocking, as a terminal is
    TerminalSession session(fds[1], true);
    TerminalConsole console(session);
    const Text item(size_t{256} * 1024, u'x');  // more than the pipe holds
    std::thread writer([&] {
      console.setTextColour(10, 0);
      if (writerStuck) {
        console.emitText(item);
      } else {
        // Fills the pipe exactly, then leaves the lock free.
        const int pipeSize = fcntl(fds[1], F_GETPIPE_SZ);
        console.emitText(Text(static_cast<size_t>(pipeSize) - 8, u'x'));
      }
    });
    if (!writerStuck) writer.join();
    // Until the pipe is full: the writer is then stuck in its write.
    const int size = fcntl(fds[1], F_GETPIPE_SZ);
    int queued = 0;
    while (ioctl(fds[0], FIONREAD, &queued) == 0 && queued < size) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    const auto start = std::chrono::steady_clock::now();
    session.restore();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, TerminalSession::kRestoreLockWait +
                        TerminalSession::kRestoreWriteWait +
                        std::chrono::milliseconds(500))
        << "writer stuck: " << writerStuck;

    // Drains the terminal, so that the stuck item can end.
    std::string bytes;
    char chunk[65536];
    ssize_t got = 0;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const size_t itemBytes =
        writerStuck ? item.size() : static_cast<size_t>(size) - 8;
    while (bytes.size() < itemBytes) {
      got = ::read(fds[0], chunk, sizeof chunk);
      if (got > 0) bytes.append(chunk, static_cast<size_t>(got));
    }
    if (writerStuck) writer.join();
    console.emitLine(u"never shown");
    while ((got = ::read(fds[0], chunk, sizeof chunk)) > 0) {
      bytes.append(chunk, static_cast<size_t>(got));
    }
    EXPECT_EQ(bytes.find("never shown"), std::string::npos);
    EXPECT_EQ(bytes.rfind("\x1b[0m"), std::string::npos)
        << "writer stuck: " << writerStuck << ": no room, so no reset";
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

}  // namespace
}  // namespace warblet
