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
         printStatus(console, kSuccessMarker, 0, kColourDefault);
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

}  // namespace
}  // namespace warblet
