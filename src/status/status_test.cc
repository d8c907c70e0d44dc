/*
 * Runs printStatus against a fake console that records each item's text, line end and foreground
 * colour. One test takes every case on a fresh console; the other sends a run of texts through a
 * single one, where an earlier colour could leak into a later item.
 */
#include "status/status.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

struct StatusCase {
  const char16_t* text;
  int32_t newline;
  int32_t colour;
  // Expected text, whether it ended the line, and foreground colour.
  ConsoleItem shown;
};

TEST(PrintStatusTest, MarkersAndTextsFollowTheStatusLineRules) {
  const StatusCase cases[] = {
      // Markers ignore the line-end flag and the colour.
      {u"+", 0, 0, {u" OK", true, 10}},
      {u"+", 1, 9, {u" OK", true, 10}},
      {u"-", 0, 0, {u" FAIL", true, 12}},
      {u"-", 1, 4, {u" FAIL", true, 12}},
      // A sign beside other characters is ordinary text.
      {u"+ ", 0, 9, {u"+ ", false, 9}},
      {u"++", 1, 8, {u"++", true, 8}},
      {u" -", 1, 4, {u" -", true, 4}},
      {u"-+", 0, 0, {u"-+", false, 7}},
      // Colour 0 is light grey, never black.
      {u"Done", 1, 0, {u"Done", true, 7}},
      {u"Init sound ..", 0, 0, {u"Init sound ..", false, 7}},
      {u"No file specified", 1, 9, {u"No file specified", true, 9}},
      {u"", 1, 0, {u"", true, 7}},
      {u"", 0, 8, {u"", false, 8}},
      // Any non-zero flag ends the line.
      {u"x", -1, 12, {u"x", true, 12}},
  };
  for (const StatusCase& c : cases) {
    FakeConsole console;
    printStatus(console, c.text, c.newline, c.colour);
    // Comparing the whole list also checks that one call writes exactly one item.
    EXPECT_EQ(console.items, std::vector<ConsoleItem>{c.shown})
        << "text \"" << utf8FromText(c.text) << "\" newline " << c.newline
        << " colour " << c.colour;
  }
}

// The success marker leaves light green and the time line dark grey, yet the text after each must
// come out in its own colour.
TEST(PrintStatusTest, ColourIsSetBeforeEveryItem) {
  FakeConsole console;
  printStatus(console, u"Init sound ..", 0, 0);
  printStatus(console, u"+", 0, 0);
  printStatus(console, u"  Time: 00:00:01", 1, 8);
  printStatus(console, u"", 0, 0);
  printStatus(console, u"Done", 1, 0);
  const std::vector<ConsoleItem> expected = {{u"Init sound ..", false, 7},
                                             {u" OK", true, 10},
                                             {u"  Time: 00:00:01", true, 8},
                                             {u"", false, 7},
                                             {u"Done", true, 7}};
  EXPECT_EQ(console.items, expected);
  // The empty text is recorded as an item but adds nothing here, so "Done" starts right after the
  // line break.
  EXPECT_EQ(console.screen(), "Init sound .. OK\n  Time: 00:00:01\nDone\n");
}

}  // namespace
}  // namespace warblet
