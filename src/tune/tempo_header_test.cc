/*
 * Runs tables of texts through parseTempoHeader() and parseLeadingInteger() and compares the
 * results with fixed values. Each header text goes through both overloads, the one that views it
 * and the one that takes its storage, and the two must agree. A fake random source hands out one
 * known number and records the ranges asked for, which tells a drawn tempo from one that was read.
 */
#include "tune/tempo_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

// Cannot clash with an expected tempo, since a parsed header's tempo is never negative.
constexpr int32_t kRandom = -1;  // marks a tempo drawn from the random source
// Lies within 125 to 240 and differs from the default 156 and from every tempo in the table, so it
// cannot be mistaken for a parsed value.
constexpr int32_t kDrawn = 201;  // what the fake source hands out

constexpr TempoFound kNoHeader = TempoFound::kNoHeader;
constexpr TempoFound kNegative = TempoFound::kNegative;
constexpr TempoFound kValue = TempoFound::kValue;

struct HeaderCase {
  Text text;
  int32_t tempo;
  Text noteText;
  TempoFound found;
};

// 2^32 * 10^90 + 120: a hundred digits that wrap to 120.
const Text kHundredDigits = u"4294967296" + Text(87, u'0') + u"120";

// The wrap decides the sign: 3000000000 - 2^32 is -1294967296, so that header draws a tempo, while
// 4294967416 - 2^32 is 120 and is taken as it stands. A header without a number gives 0, which is
// not negative and draws nothing.
TEST(ParseTempoHeaderTest, ReadsTheHeaderAndTellsHowItSetTheTempo) {
  const HeaderCase cases[] = {
      {u"TEMPO=120 4C2 8D2", 120, u"4C2 8D2", kValue},
      {u"tempo=120 4c2", 120, u"4c2", kValue},
      {u"TeMpO=90 4C2", 90, u"4C2", kValue},
      {u"TEMPO=-5 4C2", kRandom, u"4C2", kNegative},
      {u"TEMPO=abc 4C2", 0, u"4C2", kValue},
      {u"TEMPO=0 4C2", 0, u"4C2", kValue},
      {u"TEMPO= 4C2", 0, u"4C2", kValue},
      {u"TEMPO=120x 4C2", 120, u"4C2", kValue},
      {u"TEMPO=$78 4C2", 120, u"4C2", kValue},
      {u"tempo=$7f 4C2", 127, u"4C2", kValue},
      {u"TEMPO=%1111000 4C2", 120, u"4C2", kValue},
      {u"TEMPO=+120 4C2", 120, u"4C2", kValue},
      {u"TEMPO=-0 4C2", 0, u"4C2", kValue},
      {u"TEMPO=007 4C2", 7, u"4C2", kValue},
      {u"TEMPO=3000000000 4C2", kRandom, u"4C2", kNegative},
      {u"TEMPO=-2147483648 4C2", kRandom, u"4C2", kNegative},
      {u"TEMPO=2147483647 4C2", 2147483647, u"4C2", kValue},
      {u"TEMPO=4294967416 4C2", 120, u"4C2", kValue},
      {u"TEMPO=" + kHundredDigits + u" 4C2", 120, u"4C2", kValue},
      {u"TEMPO=TEMPO=90 4C2", 90, u"4C2", kValue},
      {u"tempo=Tempo=90 4C2", 90, u"4C2", kValue},
      // Removal does not rescan what it joins: "TEM" + "PO=90" stays.
      {u"TEMPO=TEMTEMPO=PO=90 4C2", 0, u"4C2", kValue},
      {u"TEMPO=12 0 4C2", 12, u"0 4C2", kValue},
      {u"TEMPO=4C2 8D2", 4, u"8D2", kValue},
      {u"TEMPO=60 ", 60, u"", kValue},
      {u"TEMPO=60   4C2", 60, u"4C2", kValue},
      {u"TEMPO=120", 156, u"TEMPO=120", kNoHeader},
      {u"TEMPOS=120 4C2", 156, u"TEMPOS=120 4C2", kNoHeader},
      {u"TEMPO 4C2", 156, u"TEMPO 4C2", kNoHeader},
      {u"TEMP= 4C2", 156, u"TEMP= 4C2", kNoHeader},
      {u"4C2 TEMPO=120", 156, u"4C2 TEMPO=120", kNoHeader},
      {u"4C2 8D2", 156, u"4C2 8D2", kNoHeader},
      {u"", 156, u"", kNoHeader},
  };
  for (const HeaderCase& c : cases) {
    const std::string label = utf8FromText(c.text);
    // Fresh for each case, so that its requests hold this case's draws only.
    FakeRandom random;
    random.values = {kDrawn};
    const TempoHeader header = parseTempoHeader(c.text, random);
    EXPECT_EQ(header.noteText, c.noteText) << label;
    EXPECT_EQ(header.found, c.found) << label;
    if (c.tempo == kRandom) {
      EXPECT_EQ(header.tempo, kDrawn) << label;
      // Exactly one request: a second draw or other bounds would fail here.
      const std::vector<std::pair<int32_t, int32_t>> range = {{125, 240}};
      EXPECT_EQ(random.requests, range) << label;
    } else {
      EXPECT_EQ(header.tempo, c.tempo) << label;
      EXPECT_TRUE(random.requests.empty()) << label;
    }
    // Taking the text's storage, the same header, found the same way.
    FakeRandom movedRandom;
    movedRandom.values = {kDrawn};
    // The const c.text above goes to the view overload; the temporary copy made here selects the
    // Text&& one and leaves the table intact.
    const TempoHeader moved = parseTempoHeader(Text(c.text), movedRandom);
    EXPECT_EQ(moved.noteText, header.noteText) << label;
    EXPECT_EQ(moved.tempo, header.tempo) << label;
    EXPECT_EQ(moved.found, header.found) << label;
    EXPECT_EQ(movedRandom.requests, random.requests) << label;
  }
}

// Worked values: the digits of "-4294967295" accumulate to 2^32 - 1, whose negation modulo 2^32 is
// 1; "$FFFFFFFF" has the same bits unnegated and reads as -1. "%102" stops at the 2, no binary
// digit, and keeps binary 10, which is 2.
TEST(ParseLeadingIntegerTest, SignBaseAndWrapAround) {
  struct Case {
    Text valueText;
    int32_t value;
  };
  const Case cases[] = {
      {u"120", 120},
      {u" \t 120", 120},
      {u"+120", 120},
      {u"-120", -120},
      {u"- 5", 0},  // no blank after the sign
      {u"+-5", 0},  // one sign only
      {u"--5", 0},
      {u"12 3", 12},
      {u"$ff", 255},
      {u"$FF", 255},
      {u"$1g", 1},
      {u"-$10", -16},
      {u"$-10", 0},
      {u"$7FFFFFFF", 2147483647},
      {u"$80000000", INT32_MIN},
      {u"$FFFFFFFF", -1},
      {u"$100000078", 120},
      {u"%101", 5},
      {u"%102", 2},
      {u"-%11", -3},
      {u"$", 0},
      {u"%", 0},
      {u"", 0},
      {u"0x10", 0},
      {u"2147483648", INT32_MIN},
      {u"4294967296", 0},
      {u"-4294967295", 1},
      {u"-2147483648", INT32_MIN},
      {kHundredDigits, 120},
      {u"-" + kHundredDigits, -120},
      {u"\uFF11\uFF12", 0},  // fullwidth digits are no digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseLeadingInteger(c.valueText), c.value)
        << utf8FromText(c.valueText);
  }
}

}  // namespace
}  // namespace warblet
