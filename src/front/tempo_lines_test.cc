/*
 * Runs tune texts through parseTempoHeader and reportTempo in turn and compares what reaches a
 * fake console, once with the default reporter and once with one that lets only errors through.
 */
#include "front/tempo_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

// Each way the tempo is set has its dark grey lines; a quiet report shows
// none of them.
TEST(TempoLinesTest, TellHowTheTempoWasSet) {
  struct Case {
    const char16_t* text;
    std::vector<Text> lines;
  };
  const Case cases[] = {
      {u"TEMPO=120 4C2", {u"  Setting tempo to 120"}},
      {u"TEMPO=abc 4C2", {u"  Setting tempo to 0"}},
      {u"tempo=2147483647 4C2", {u"  Setting tempo to 2147483647"}},
      {u"4C2 8D2", {u"  !File doesn't have tempo setting"}},
      {u"TEMPO=-5 4C2",
       {u"  !Bullshit, tempo cannot be < 0",
        u"  Random tempo has been set ..."}},
  };
  for (const Case& c : cases) {
    FakeRandom random;
    // The random source is pinned for the negative tempo, yet 201 appears in no expected line: the
    // report says that a random tempo was set, not which.
    random.values = {201};
    const TempoHeader header = parseTempoHeader(TextView(c.text), random);
    FakeConsole console;
    ConsoleReporter reporter(console);
    reportTempo(reporter, header);
    std::vector<ConsoleItem> expected;
    for (const Text& line : c.lines) expected.push_back({line, true, 8});
    EXPECT_EQ(console.items, expected) << utf8FromText(c.text);
    FakeConsole quiet;
    // Neither information nor warnings reach kError, so this console must stay empty.
    ConsoleReporter quietReporter(quiet, Severity::kError);
    reportTempo(quietReporter, header);
    EXPECT_TRUE(quiet.items.empty()) << utf8FromText(c.text);
  }
}

}  // namespace
}  // namespace warblet
