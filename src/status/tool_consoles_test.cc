#include "status/tool_consoles.h"

#include <gtest/gtest.h>

#include "status/status.h"
#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

// A failure in the middle of a stage closes its line with " FAIL"; between
// stages it adds nothing, and an empty text opens no line.
TEST(LineTrackingConsoleTest, FailsOnlyAStageThatIsOpen) {
  struct Case {
    const char* what;
    void (*print)(StatusConsole&);
    const char* screen;
  };
  const Case cases[] = {
      {"nothing yet", [](StatusConsole&) {}, ""},
      {"an open stage",
       [](StatusConsole& console) {
         printStatus(console, u"Read data ..", 0, kColourDefault);
       },
       "Read data .. FAIL\n"},
      {"a stage that ended",
       [](StatusConsole& console) {
         printStatus(console, u"Read data ..", 0, kColourDefault);
         printStatus(console, kSuccessText, true, kColourLightGreen);
       },
       "Read data .. OK\n"},
      {"an empty text after a line",
       [](StatusConsole& console) {
         printStatus(console, u"  Setting tempo to 90", 1, kColourDarkGrey);
         printStatus(console, u"", 0, kColourDefault);
       },
       "  Setting tempo to 90\n"},
  };
  for (const Case& c : cases) {
    FakeConsole fake;
    LineTrackingConsole console(fake);
    c.print(console);
    failOpenStage(console);
    EXPECT_EQ(fake.screen(), c.screen) << c.what;
    EXPECT_FALSE(console.lineOpen()) << c.what;
  }
}

// Quiet: the error lines in light red and the reason of a failed stage
// pass; stage lines, markers, information and warnings do not.
TEST(QuietConsoleTest, PassesOnlyWhatTellsOfAFailure) {
  FakeConsole fake;
  QuietConsole console(fake);
  printStatus(console, u"Read data ..", 0, kColourDefault);
  printStatus(console, kSuccessText, true, kColourLightGreen);
  printStatus(console, u"  Setting tempo to 90", 1, kColourDarkGrey);
  printStatus(console, u"Processing data ..", 0, kColourDefault);
  printStatus(console, u"", 1, kColourDefault);
  printStatus(console, u"  !Wrong note 'x'", 1, kColourDarkRed);
  printStatus(console, u"tool: warning: \"t\": dropped", 1, kColourDarkRed);
  printStatus(console, u"Processing data ..", 0, kColourDefault);
  printStatus(console, kFailureText, true, kColourLightRed);
  printStatus(console, u"  !Tune too long", 1, kColourDarkRed);
  printStatus(console, u"  after the reason", 1, kColourDarkRed);
  printStatus(console, u"Writing ..", 0, kColourDefault);
  printStatus(console, kFailureText, true, kColourLightRed);
  printStatus(console, u"tool: cannot write: Broken pipe", 1, kColourLightRed);
  printStatus(console, u"tool: cannot", 0, kColourLightRed);
  printStatus(console, u" FAIL", 1, kColourDarkGrey);
  EXPECT_EQ(fake.screen(),
            "  !Tune too long\n"
            "tool: cannot write: Broken pipe\n"
            "tool: cannot FAIL\n");
}

}  // namespace
}  // namespace warblet
