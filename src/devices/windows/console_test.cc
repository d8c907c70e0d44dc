/*
 * Checks which handles count as a console and that text survives the trip to wide characters and
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "devices/windows/windows_console.h"

namespace warblet {
namespace {

TEST(ConsoleHandleTest, APipeIsNoConsole) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 0), 0);
  EXPECT_FALSE(isConsoleHandle(writer));
  EXPECT_FALSE(isConsoleHandle(reader));
  EXPECT_FALSE(isConsoleHandle(nullptr));
  EXPECT_FALSE(isConsoleHandle(INVALID_HANDLE_VALUE));
  CloseHandle(writer);
  CloseHandle(reader);
}

TEST(WideTextTest, UnitsPassUnchanged) {
  // A lone surrogate and a character outside the BMP: the first must not be replaced, the second
  // becomes the pair D83C DFB5.
  const Text text = u"a\xD800\U0001F3B5";
  EXPECT_EQ(wideFromText(text), std::wstring(L"a\xD800\xD83C\xDFB5"));
  EXPECT_EQ(textFromWide(wideFromText(text)), text);
}

}  // namespace
}  // namespace warblet
