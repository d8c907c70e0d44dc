/*
 * Checks printStatus through a fake console that records each item with its text, line end and the
 * colour in force. The first test prints single items, each on a new console; the second prints a
 * sequence on one console, where a colour left over from the item before would show.
 */
#include "status/status.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

// One call's arguments and the item it must leave, whose colour differs from `colour` only where
// that is 0.
struct StatusCase {
  const char16_t* text;
  bool endsLine;
  int32_t colour;
  ConsoleItem shown;
};

TEST(PrintStatusTest, TextsFollowTheStatusLineRules) {
  const StatusCase cases[] = {
      // A sign is ordinary text, alone or beside other characters: the
      // outcomes are the reporter's.
      {u"+", false, 0, {u"+", false, 7}},
      {u"-", true, 4, {u"-", true, 4}},
      {u"+ ", false, 9, {u"+ ", false, 9}},
      {u"++", true, 8, {u"++", true, 8}},
      {u" -", true, 4, {u" -", true, 4}},
      {u"-+", false, 0, {u"-+", false, 7}},
      // Colour 0 is light grey, never black.
      {u"Done", true, 0, {u"Done", true, 7}},
      {u"Init sound ..", false, 0, {u"Init sound ..", false, 7}},
      {u"No file specified", true, 9, {u"No file specified", true, 9}},
      {u"", true, 0, {u"", true, 7}},
      {u"", false, 8, {u"", false, 8}},
      {u"x", true, 12, {u"x", true, 12}},
  };
  for (const StatusCase& c : cases) {
    FakeConsole console;
    printStatus(console, c.text, c.endsLine, c.colour);
    // Comparing whole vectors also demands exactly one item, so an empty text must still be
    // written and not skipped.
    EXPECT_EQ(console.items, std::vector<ConsoleItem>{c.shown})
        << "text \"" << utf8FromText(c.text) << "\" ends line " << c.endsLine
        << " colour " << c.colour;
  }
}

TEST(PrintStatusTest, ColourIsSetBeforeEveryItem) {
  FakeConsole console;
  printStatus(console, u"Init sound ..", false, 0);
  printStatus(console, kSuccessText, true, kColourLightGreen);
  printStatus(console, u"  Time: 00:00:01", true, 8);
  // The empty item is recorded in its own colour but leaves no trace on the screen, where "Done"
  // follows directly on a new line.
  printStatus(console, u"", false, 0);
  printStatus(console, u"Done", true, 0);
  const std::vector<ConsoleItem> expected = {{u"Init sound ..", false, 7},
                                             {u" OK", true, 10},
                                             {u"  Time: 00:00:01", true, 8},
                                             {u"", false, 7},
                                             {u"Done", true, 7}};
  EXPECT_EQ(console.items, expected);
  EXPECT_EQ(console.screen(), "Init sound .. OK\n  Time: 00:00:01\nDone\n");
}

}  // namespace
}  // namespace warblet
