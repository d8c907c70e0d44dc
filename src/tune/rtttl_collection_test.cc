#include "tune/rtttl_collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace warblet {
namespace {

std::vector<CollectionTune> collectionOf(const std::string& text) {
  return findRtttlCollection(textFromUtf8(text), 0);
}

// Two or more lines, each an RTTTL tune by the rule, blank lines between
// them or not; anything else is no collection.
TEST(RtttlCollectionTest, OnlyLinesOfRtttlTunesAreACollection) {
  struct Case {
    const char* text;
    size_t tunes;
  };
  const Case cases[] = {
      {"a:d=4,o=5,b=100:c,e\nb:d=8:g,a\n", 2},
      {"\r\n a:d=4:c \r\n\r\n\tb::e\rc:b=90:f\n\n", 3},
      {"a:d=4,o=5,b=100:c,e\n", 0},              // one tune
      {"a:d=4:c,e,\ng,a\n", 0},                  // one tune over two lines
      {"a:d=4:c\n4C2 8D2\n", 0},                 // a line of Warblet's notes
      {"a:d=4:c\nb:d=4:9e\n", 0},                // a line that is not read
      {"A:Tempo=100:4c2\nB:Tempo=90:4d2\n", 0},  // Warblet's, as sites write
      {"a:d=4:c\nd=4:e\n", 0},                   // a line without a name
      {"TEMPO=120 4C2 ::\nx:d=4:c\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collectionOf(c.text).size(), c.tunes) << c.text;
  }
  const std::vector<CollectionTune> tunes =
      collectionOf("\r\n a:d=4:c \r\n\r\n\tb::e\rc:b=90:f\n\n");
  ASSERT_EQ(tunes.size(), 3u);
  EXPECT_EQ(tunes[0].line, 2);
  EXPECT_EQ(tunes[1].line, 4);
  EXPECT_EQ(tunes[2].line, 5);
  EXPECT_EQ(tunes[1].name, u"b");
  EXPECT_EQ(collectionListing(tunes),
            "1 (line 2): a\n2 (line 4): b\n3 (line 5): c\n");
}

TEST(RtttlCollectionTest, ATuneIsPickedByItsNumberOrItsName) {
  const std::vector<CollectionTune> tunes =
      collectionOf("Beep:d=4:c\nbeep:d=4:d\nTwo Tones:d=4:e\n");
  ASSERT_EQ(tunes.size(), 3u);
  struct Case {
    const char* selector;
    std::optional<size_t> picked;
  };
  const Case cases[] = {
      {"1", 0},
      {"3", 2},
      {"0", std::nullopt},
      {"4", std::nullopt},
      {"beep", 1},
      {"Beep", 0},
      {"two tones", 2},
      {"Two", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pickCollectionTune(tunes, c.selector), c.picked) << c.selector;
  }
}

}  // namespace
}  // namespace warblet
