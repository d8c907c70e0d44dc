#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace warblet {
namespace {

struct SplitCase {
  const char16_t* commandLine;
  std::vector<Text> arguments;
};

TEST(SplitCommandLineTest, FollowsTheQuotingAndSpacingRules) {
  const SplitCase cases[] = {
      {u"warblet", {u"warblet"}},
      {u"", {}},
      {u"   ", {}},
      {u"warblet tune.txt", {u"warblet", u"tune.txt"}},
      {u"  warblet   a    b  ", {u"warblet", u"a", u"b"}},
      // Quotes keep spaces and are dropped.
      {u"warblet \"my tune.txt\" x", {u"warblet", u"my tune.txt", u"x"}},
      {u"\"C:\\Program Files\\w.exe\" t", {u"C:\\Program Files\\w.exe", u"t"}},
      // Two adjacent quotes are an empty argument.
      {u"warblet \"\"", {u"warblet", u""}},
      {u"warblet \"\" b", {u"warblet", u"", u"b"}},
      {u"warblet \"\"\"\"", {u"warblet", u"", u""}},
      // An unterminated quote runs to the end of the line, spaces included.
      {u"warblet \"open tune ", {u"warblet", u"open tune "}},
      {u"warblet \"", {u"warblet", u""}},
      // The closing quote ends the argument; what follows starts the next.
      {u"warblet \"a b\"c d", {u"warblet", u"a b", u"c", u"d"}},
      {u"warblet \"a\"\"b\"", {u"warblet", u"a", u"b"}},
      // A quote inside an unquoted argument is an ordinary character.
      {u"warblet ab\"c d\"", {u"warblet", u"ab\"c", u"d\""}},
      {u"warblet a\"\"", {u"warblet", u"a\"\""}},
      // Only U+0020 separates; there is no escape character.
      {u"warblet a\tb", {u"warblet", u"a\tb"}},
      {u"warblet \\\"a b", {u"warblet", u"\\\"a", u"b"}},
      {u"warblet \u00e9t\u00e9.txt", {u"warblet", u"\u00e9t\u00e9.txt"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(splitCommandLine(c.commandLine), c.arguments)
        << "command line: " << utf8FromText(c.commandLine);
  }
}

TEST(SplitCommandLineTest, TunePathIsTheFirstArgumentAfterTheProgramName) {
  const std::pair<const char16_t*, Text> cases[] = {
      {u"warblet", u""},
      {u"warblet   ", u""},
      {u"", u""},
      {u"warblet \"\"", u""},
      {u"warblet a b c", u"a"},
      {u"warblet my tune.txt", u"my"},
      {u"warblet \"my tune.txt\"", u"my tune.txt"},
      {u"\"warblet\"\"x y\"", u"x y"},
  };
  for (const auto& [commandLine, path] : cases) {
    EXPECT_EQ(tunePathFromCommandLine(commandLine), path)
        << "command line: " << utf8FromText(commandLine);
  }
}

}  // namespace
}  // namespace warblet
