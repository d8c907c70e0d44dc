#include <gtest/gtest.h>

#include <string>

#include "devices/windows/windows_console.h"

namespace warblet {
namespace {

// A console on the writing end of a pipe, as when the output is redirected.
class PipedConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(CreatePipe(&reader_, &writer_, nullptr, 1 << 20), 0);
  }
  void TearDown() override {
    if (writer_ != nullptr) CloseHandle(writer_);
    CloseHandle(reader_);
  }
  std::string drain() {
    CloseHandle(writer_);
    writer_ = nullptr;
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(reader_, chunk, sizeof chunk, &got, nullptr) != 0 &&
           got > 0) {
      bytes.append(chunk, got);
    }
    return bytes;
  }

  HANDLE reader_ = nullptr;
  HANDLE writer_ = nullptr;
};

TEST_F(PipedConsoleTest, APipeIsNoConsole) {
  EXPECT_FALSE(isConsoleHandle(writer_));
  EXPECT_FALSE(isConsoleHandle(nullptr));
  EXPECT_FALSE(isConsoleHandle(INVALID_HANDLE_VALUE));
}

// The exact code units, low byte first, CR LF, no mark, no colour, no title;
// nothing of the text is made inert.
TEST_F(PipedConsoleTest, WritesTheExactUtf16LeUnits) {
  ConsoleSession session(writer_, false);
  WindowsConsole console(session);
  console.createStatusConsole(u"Warblet by Ferrovane");
  console.setTextColour(10, 0);
  console.emitText(u"A\u00e9");
  console.emitLine(u"\x1b[31m\xD800\U0001F3B5");
  console.emitLine(u"");
  session.restore();
  console.emitLine(u"after the restore");
  const std::string expected(
      "A\0\xE9\0"
      "\x1b\0[\0003\0001\0m\0\x00\xD8\x3C\xD8\xB5\xDF\r\0\n\0"
      "\r\0\n\0",
      28);
  EXPECT_EQ(drain(), expected);
}

TEST_F(PipedConsoleTest, ColoursOfSixteenOrMoreAreIgnored) {
  ConsoleSession session(writer_, false);
  WindowsConsole console(session);
  for (const auto& [foreground, background] :
       {std::pair{16, 0}, {0, 16}, {-1, 0}, {7, -1}}) {
    console.setTextColour(foreground, background);
    console.emitText(u"x");
  }
  EXPECT_EQ(drain(), std::string("x\0x\0x\0x\0", 8));
}

TEST(WideTextTest, UnitsPassUnchanged) {
  const Text text = u"a\xD800\U0001F3B5";
  EXPECT_EQ(wideFromText(text), std::wstring(L"a\xD800\xD83C\xDFB5"));
  EXPECT_EQ(textFromWide(wideFromText(text)), text);
}

}  // namespace
}  // namespace warblet
