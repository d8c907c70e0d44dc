#include "status/reporter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

// Every item is written in its own colour, set just before it; colour 0 is
// light grey, and the outcomes have their own colours.
TEST(ConsoleReporterTest, WritesEachItemInItsColour) {
  FakeConsole console;
  ConsoleReporter reporter(console);
  reporter.stageStarted(u"Init sound ..");
  reporter.stageFinished(true);
  reporter.print(Severity::kInfo, kColourDarkGrey, u"  Time: 00:00:01");
  reporter.stageStarted(u"Playing..");
  reporter.stageFinished(false);
  reporter.print(Severity::kInfo, kColourDefault, u"");
  reporter.print(Severity::kError, kColourLightBlue, u"No file", false);
  reporter.print(Severity::kError, kColourDefault, u" specified");
  const std::vector<ConsoleItem> expected = {
      {u"Init sound ..", false, 7},   {u" OK", true, 10},
      {u"  Time: 00:00:01", true, 8}, {u"Playing..", false, 7},
      {u" FAIL", true, 12},           {u"", true, 7},
      {u"No file", false, 9},         {u" specified", true, 7}};
  EXPECT_EQ(console.items, expected);
}

TEST(ConsoleReporterTest, FailStageGivesTheReasonOnALineOfItsOwn) {
  FakeConsole console;
  ConsoleReporter reporter(console);
  reporter.stageStarted(u"Processing data ..");
  failStage(reporter, u"  !Tune too long");
  const std::vector<ConsoleItem> expected = {{u"Processing data ..", false, 7},
                                             {u" FAIL", true, 12},
                                             {u"  !Tune too long", true, 4}};
  EXPECT_EQ(console.items, expected);
}

// A failure in the middle of a stage closes its line with " FAIL"; between
// stages it adds nothing, and an empty text opens no line. The same holds
// when the quiet report shows none of it.
TEST(ConsoleReporterTest, FailsOnlyAStageThatIsOpen) {
  struct Case {
    const char* what;
    void (*report)(Reporter&);
    const char* screen;
  };
  const Case cases[] = {
      {"nothing yet", [](Reporter&) {}, ""},
      {"an open stage",
       [](Reporter& reporter) { reporter.stageStarted(u"Read data .."); },
       "Read data .. FAIL\n"},
      {"a stage that ended",
       [](Reporter& reporter) {
         reporter.stageStarted(u"Read data ..");
         reporter.stageFinished(true);
       },
       "Read data .. OK\n"},
      {"an empty text after a line",
       [](Reporter& reporter) {
         reporter.print(Severity::kInfo, kColourDarkGrey,
                        u"  Setting tempo to 90");
         reporter.print(Severity::kInfo, kColourDefault, u"", false);
       },
       "  Setting tempo to 90\n"},
  };
  for (const Case& c : cases) {
    for (const Severity least : {Severity::kProgress, Severity::kError}) {
      FakeConsole fake;
      ConsoleReporter reporter(fake, least);
      c.report(reporter);
      failOpenStage(reporter);
      EXPECT_EQ(fake.screen(), least == Severity::kError ? "" : c.screen)
          << c.what;
      EXPECT_FALSE(reporter.lineOpen()) << c.what;
    }
  }
}

// Quiet: the errors pass, whatever their colour, and so does the rest of a
// line an error began; stage lines, outcomes, information and warnings do
// not, whatever theirs.
TEST(ConsoleReporterTest, QuietKeepsTheErrorsAlone) {
  FakeConsole fake;
  ConsoleReporter reporter(fake, Severity::kError);
  reporter.stageStarted(u"Read data ..");
  reporter.stageFinished(true);
  reporter.print(Severity::kInfo, kColourDarkGrey, u"  Setting tempo to 90");
  reporter.stageStarted(u"Processing data ..");
  reporter.print(Severity::kWarning, kColourDefault, u"");
  reporter.print(Severity::kWarning, kColourDarkRed, u"  !Wrong note 'x'");
  reporter.print(Severity::kWarning, kColourLightRed, u"tool: warning: red");
  reporter.stageStarted(u"Processing data ..");
  failStage(reporter, u"  !Tune too long");
  reporter.print(Severity::kWarning, kColourDarkRed, u"  after the reason");
  reporter.stageStarted(u"Writing ..");
  reporter.stageFinished(false);
  reporter.print(Severity::kError, kColourLightRed,
                 u"tool: cannot write: Broken pipe");
  reporter.print(Severity::kError, kColourDarkGrey, u"tool: grey error");
  reporter.print(Severity::kError, kColourLightRed, u"tool: cannot", false);
  reporter.print(Severity::kInfo, kColourDarkGrey, u" FAIL");
  EXPECT_EQ(fake.screen(),
            "  !Tune too long\n"
            "tool: cannot write: Broken pipe\n"
            "tool: grey error\n"
            "tool: cannot FAIL\n");
  EXPECT_EQ(fake.items.front(), (ConsoleItem{u"  !Tune too long", true, 4}));
}

}  // namespace
}  // namespace warblet
