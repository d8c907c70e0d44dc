#include "tune/wrong_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace warblet {
namespace {

struct Found {
  int64_t line;
  int64_t column;
  std::u16string token;
  bool operator==(const Found& other) const = default;
};

std::vector<Found> wrongNotesOf(TextView source) {
  std::vector<Found> found;
  const int64_t count = findWrongNotes(source, [&](const WrongNote& wrong) {
    found.push_back({wrong.position.line, wrong.position.column, wrong.token});
  });
  EXPECT_EQ(count, static_cast<int64_t>(found.size()));
  return found;
}

// Each wrong note at its own line and column in the text as written: after
// line ends of every kind, tabs and runs of blanks, and where the same token
// also stands in the tempo header.
TEST(WrongNotesTest, EveryWrongNoteIsPlacedWhereItStands) {
  struct Case {
    std::u16string source;
    std::vector<Found> found;
  };
  const Case cases[] = {
      {u"TEMPO=120 4C2 8X 4D", {{1, 15, u"8X"}}},
      {u"TEMPO=120 O 4C2", {{1, 11, u"O"}}},
      {u"TEMPO=120\r\n4C2\n\n  9Q\t4c\r4H", {{4, 3, u"9Q"}, {5, 1, u"4H"}}},
      {u"4C2 ,C 4-", {{1, 5, u",C"}}},
      {u"TEMPO = 90 4A", {}},
      {u"TEMPO=90", {{1, 1, u"TEMPO=90"}}},
      {u"", {}},
      {u"  8#D 8#E 8#X", {{1, 11, u"8#X"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrongNotesOf(c.source), c.found)
        << std::string(c.source.begin(), c.source.end());
  }
}

}  // namespace
}  // namespace warblet
