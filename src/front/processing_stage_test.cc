#include "front/processing_stage.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

const ConsoleItem kStageLine{u"Processing data ..", false, 7};
const ConsoleItem kEmptyLine{u"", true, 7};
ConsoleItem wrongNoteLine(const char16_t* token) {
  return {Text(u"  !Wrong note '") + token + u"'", true, 4};
}

// The stage's line ends with the empty line before the first wrong note;
// each note has a dark red line quoting its token as written, and none
// ends in " OK".
TEST(ProcessingStageTest, WrongNotesFollowTheStageLine) {
  struct Case {
    const char16_t* noteText;
    std::vector<ConsoleItem> shown;
  };
  const Case cases[] = {
      {u"4A 8X 16-", {kStageLine, kEmptyLine, wrongNoteLine(u"8X")}},
      {u"C 0c 4A 4h",
       {kStageLine, kEmptyLine, wrongNoteLine(u"C"), wrongNoteLine(u"0c"),
        wrongNoteLine(u"4h")}},
      {u"4A 4B", {kStageLine}},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    ConsoleReporter reporter(console);
    const TempoHeader header{156, Text(c.noteText)};
    ASSERT_TRUE(startProcessing(header, reporter));
    findWrongTokens(header.noteText, wrongTokenLines(reporter));
    EXPECT_EQ(console.items, c.shown) << utf8FromText(c.noteText);
  }
}

// A tune whose sound would not fit one image fails the stage before any
// of its notes is planned, with the reason on a line of its own.
TEST(ProcessingStageTest, RefusesATuneTooLongForOneImage) {
  FakeConsole console;
  ConsoleReporter reporter(console);
  EXPECT_FALSE(startProcessingOf(int64_t{1} << 31, reporter));
  const std::vector<ConsoleItem> expected = {
      kStageLine, {u" FAIL", true, 12}, {kTooLongLine, true, 4}};
  EXPECT_EQ(console.items, expected);
  FakeConsole fits;
  ConsoleReporter fitting(fits);
  EXPECT_TRUE(startProcessingOf(44100, fitting));
  EXPECT_EQ(fits.items, std::vector<ConsoleItem>{kStageLine});
}

}  // namespace
}  // namespace warblet
