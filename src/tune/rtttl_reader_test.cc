/*
 * Checks the conversion of RTTTL text to Warblet's notation, and the test of a text's form,
 * against tables of inputs and exact expected outputs. The conversion tests go through one helper,
 * which decodes the input, runs the converter and collects its reports as text, so each of them
 * also checks that the converter's count equals the reports it sent. A second helper builds on the
 * first for texts that must fail, and returns the described problem. One test sends the result
 * back through the opposite converter to see what survives the round trip. The tests share no
 * state, so their order does not matter.
 */
#include "tune/rtttl_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tune/rtttl_writer.h"

namespace warblet {
namespace {

struct Reading {
  ConvertedTune tune;
  std::vector<std::string> reports;  // describeApproximation, as UTF-8
};

// The sink appends to the reading's reports while the converter runs, so they stand in the order
// in which the approximations were found.
Reading read(const std::string& rtttl, int32_t octaveOffset = 0) {
  Reading reading;
  const ApproximationSink sink = [&](const Approximation& approximation) {
    reading.reports.push_back(
        utf8FromText(describeApproximation(approximation)));
  };
  reading.tune = convertRtttlToWarblet(textFromUtf8(rtttl), octaveOffset, sink);
  // This holds for failed conversions too, since problemOf also comes through here. It is an
  // EXPECT because googletest's ASSERT macros need a function that returns void.
  EXPECT_EQ(reading.tune.approximations,
            static_cast<int64_t>(reading.reports.size()));
  return reading;
}

// A text that converts after all marks the test as failed, but the function goes on and describes
// whatever the problem field then holds.
std::string problemOf(const std::string& rtttl) {
  const Reading reading = read(rtttl);
  EXPECT_FALSE(reading.tune.converted) << rtttl;
  return utf8FromText(describeProblem(reading.tune.problem));
}

// Every form of a note, read with d=4, o=5 and b=100, so that a note without
// its own octave is Warblet's octave 2.
TEST(RtttlReaderTest, ReadsEveryFormOfANote) {
  struct Case {
    const char* note;
    const char* warblet;
    int approximations;
  };
  // The number after the letter is the frequency multiplier 2^(octave - 4), left out when it is 1:
  // octave 6 gives 2^2, so "8e6." ends in E4, a9 gives A32 and a4 plain A. Octaves 3 and 0 are
  // both raised to plain A and cost one report each. A split pause costs none, but "32p." does,
  // because its length really changes.
  const Case cases[] = {
      {"e", "4E2", 0},
      {"1e", "1E2", 0},
      {"2e", "2E2", 0},
      {"4e", "4E2", 0},
      {"8e", "8E2", 0},
      {"16e", "16E2", 0},
      {"32e", "32E2", 0},
      {"8e.", "8.E2", 0},
      {"8e.6", "8.E4", 0},
      {"8e6.", "8.E4", 0},
      {"1e.", "1E2 2E2", 1},
      {"2e.", "2E2 4E2", 1},
      {"4e.", "4E2 8E2", 1},
      {"e.", "4E2 8E2", 1},
      {"16e.", "10E2", 0},
      {"32e.", "16E2", 1},
      {"c#", "4#C2", 0},
      {"8C#6", "8#C4", 0},
      {"d#.7", "4#D8 8#D8", 1},
      {"f#", "4#F2", 0},
      {"g#4", "4#G", 0},
      {"a#8", "4#A16", 0},
      {"h", "4B2", 0},
      {"H6", "4B4", 0},
      {"e#", "4#E2", 0},
      {"b#", "4#B2", 0},
      {"p", "4-", 0},
      {"8P", "8-", 0},
      {"p6", "4-", 0},
      {"16p.", "10-", 0},
      {"4p.", "4- 8-", 0},
      {"32p.", "16-", 1},
      {"a4", "4A", 0},
      {"a9", "4A32", 0},
      {"a3", "4A", 1},
      {"A0", "4A", 1},
      {" 8 \t\r\ne .\n6 ", "8.E4", 0},
      {"8E.", "8.E2", 0},
  };
  for (const Case& c : cases) {
    // The added comma ends each text with an empty item, which must yield neither a note nor a
    // fault.
    const Reading reading =
        read(std::string("t:d=4,o=5,b=100:") + c.note + ",");
    // Stops the whole test at the first text that fails to convert, as its output would mean
    // nothing.
    ASSERT_TRUE(reading.tune.converted) << c.note;
    EXPECT_EQ(reading.tune.text, std::string("TEMPO=100\n") + c.warblet + "\n")
        << c.note;
    EXPECT_EQ(reading.tune.approximations, c.approximations) << c.note;
  }
}

TEST(RtttlReaderTest, DefaultsAreQuarterOctaveSixAndSixtyThree) {
  struct Case {
    const char* rtttl;
    const char* warblet;
  };
  // Without an o control a bare e is octave 6, hence E4; with O=4 it is plain E, while the note's
  // own 5 in "8e5" wins and gives E2. Blanks may split even a number ("1 20" is 120), empty items
  // between commas are skipped, and leading zeros change nothing.
  const Case cases[] = {
      {"x::e,8g", "TEMPO=63\n4E4 8G4\n"},
      {"x:b=120:e", "TEMPO=120\n4E4\n"},
      {"d=8:e", "TEMPO=63\n8E4\n"},
      {"D=16,O=4,B=90:e,8e5", "TEMPO=90\n16E 8E2\n"},
      {"Star Wars : d = 8 , o = 5 , b = 1 20 :\r\n e ,\r\n g ,",
       "TEMPO=120\n8E2 8G2\n"},
      {"x:d=4,,o=5,:e,,,g", "TEMPO=63\n4E2 4G2\n"},
      {"x:d=004,b=0000120:e", "TEMPO=120\n4E4\n"},
  };
  for (const Case& c : cases) {
    const Reading reading = read(c.rtttl);
    ASSERT_TRUE(reading.tune.converted) << c.rtttl;
    EXPECT_EQ(reading.tune.text, c.warblet) << c.rtttl;
    EXPECT_EQ(reading.tune.approximations, 0) << c.rtttl;
  }
}

// A tune without notes keeps its tempo through a pause of no length, and
// comes back from Warblet's notation with it, exactly.
TEST(RtttlReaderTest, ATuneWithoutNotesKeepsItsTempo) {
  struct Case {
    const char* rtttl;
    const char* warblet;
    const char* back;
  };
  // Only the tempo survives the round trip: the o=5 of the first text comes back as o=6, since a
  // Warblet tune without notes holds no octave.
  const Case cases[] = {
      {"s:d=4,o=5,b=100:", "TEMPO=100\n64-\n", "s:d=4,o=6,b=100:\n"},
      {"x::", "TEMPO=63\n64-\n", "s:d=4,o=6,b=63:\n"},
      {"b=90: ,\n,", "TEMPO=90\n64-\n", "s:d=4,o=6,b=90:\n"},
  };
  for (const Case& c : cases) {
    const Reading reading = read(c.rtttl);
    ASSERT_TRUE(reading.tune.converted) << c.rtttl;
    EXPECT_EQ(reading.tune.text, c.warblet) << c.rtttl;
    EXPECT_EQ(reading.tune.approximations, 0) << c.rtttl;
    FakeRandom random;
    // The name is handed in as "s" because the Warblet text has none, so "x::" comes back under
    // "s" as well.
    const ConvertedTune back = convertWarbletToRtttl(
        textFromAscii(reading.tune.text), "s", 0, random, nullptr);
    ASSERT_TRUE(back.converted) << c.rtttl;
    EXPECT_EQ(back.text, c.back) << c.rtttl;
    EXPECT_EQ(back.approximations, 0) << c.rtttl;
  }
}

// A control given twice: the last counts, and each earlier one is reported
// as ignored, at its place; a wrong value is wrong wherever it stands.
TEST(RtttlReaderTest, DuplicateControlsAreReported) {
  // D=8 repeats d=4 although the case differs. The values that count are d=8 and o=6, which make
  // the bare e "8E4"; b stands once and is not reported.
  const Reading reading = read("x:d=4,o=5,D=8,b=90,o=6:e");
  ASSERT_TRUE(reading.tune.converted);
  EXPECT_EQ(reading.tune.text, "TEMPO=90\n8E4\n");
  EXPECT_EQ(reading.reports,
            (std::vector<std::string>{
                "1:3: 'd=4': wrote nothing instead (d is given again later, "
                "and the last one counts; this one is ignored)",
                "1:7: 'o=5': wrote nothing instead (o is given again later, "
                "and the last one counts; this one is ignored)"}));
  // The faulty d=9 would be overridden by d=4, yet it must stop the reading instead of being
  // reported as ignored.
  EXPECT_EQ(problemOf("x:d=9,d=4:e"),
            "1:3: 'd=9': the default duration is 1, 2, 4, 8, 16 or 32");
}

TEST(RtttlReaderTest, ReportsEveryApproximationAtItsToken) {
  // Places are line:column, both from 1, and point at the token's first character, not at the
  // blanks before it. The tab counts as one column: in the third line it is column 1, "8p," takes
  // 2 to 4 and a space 5, so "32g." is at 3:6.
  const Reading reading = read(
      "Tune:d=4,o=5,l=15,b=120:\n"
      "e,4e.,\n"
      "\t8p, 32g., c3\n");
  ASSERT_TRUE(reading.tune.converted);
  EXPECT_EQ(reading.tune.text, "TEMPO=120\n4E2 4E2 8E2 8- 16G2 4C\n");
  const std::vector<std::string> expected = {
      "1:14: 'l=15': wrote nothing instead (Warblet knows no such control; "
      "it is ignored)",
      "2:3: '4e.': wrote '4E2 8E2' instead (a dotted quarter lasts 12 "
      "thirty-seconds, which no Warblet note does: two notes keep the "
      "length, and the second starts its tone anew)",
      "3:6: '32g.': wrote '16G2' instead (a dotted thirty-second lasts 1.5 "
      "thirty-seconds, which no Warblet note or run of notes does; the "
      "nearest, 2, is written)",
      "3:12: 'c3': wrote '4C' instead (octave 3 lies below Warblet's lowest, "
      "so it sounds an octave higher; --octave-offset moves a whole tune)",
  };
  EXPECT_EQ(reading.reports, expected);
}

// LF, CR LF and a lone CR each end a line once; LF CR and CR CR are two.
TEST(RtttlReaderTest, EveryKindOfLineEndCountsInTheReportedPlace) {
  // The space before "4e." puts the note in column 2 of whatever line it lands on. The tab row is
  // the control: no line ends, so the note follows the five characters of "x::e,", the tab and the
  // space, at 1:8.
  const struct {
    const char* lineEnds;
    const char* place;
  } cases[] = {
      {"\n", "2:2: "},   {"\r\n", "2:2: "}, {"\r", "2:2: "},
      {"\n\r", "3:2: "}, {"\r\r", "3:2: "}, {"\t", "1:8: "},
  };
  for (const auto& c : cases) {
    const Reading reading = read(std::string("x::e,") + c.lineEnds + " 4e.");
    // Must be an ASSERT, since reports[0] is read below and an empty vector has no such element.
    ASSERT_EQ(reading.reports.size(), 1u) << c.place;
    const std::string expected = std::string(c.place) + "'4e.': ";
    EXPECT_EQ(reading.reports[0].substr(0, expected.size()), expected);
  }
}

TEST(RtttlReaderTest, NotesTooShortForAMillisecondAreReported) {
  // At 7500 beats per minute a thirty-second lasts exactly 1 ms; faster, it
  // lasts no time in Warblet, which counts whole milliseconds.
  EXPECT_EQ(read("x:b=7500:32c,32p").tune.approximations, 0);
  // A quarter lasts 60000 / 7501, just under 8 ms, so the thirty-second, an eighth of that, falls
  // just below 1 ms. The sixteenth and quarter pauses stay above it and are not reported.
  const Reading fast = read("x:b=7501:32c,16p,p");
  EXPECT_EQ(fast.tune.text, "TEMPO=7501\n32C4 16- 4-\n");
  ASSERT_EQ(fast.reports.size(), 1u);
  EXPECT_EQ(fast.reports[0],
            "1:10: '32c': wrote '32C4' instead (at b=7501 it lasts less than "
            "a millisecond, which Warblet plays as no time at all)");
  // The dotted whole is both split in two and too short at this tempo, yet the token counts as one
  // approximation.
  EXPECT_EQ(read("x:b=2147483647:1c.").tune.approximations, 1);
}

TEST(RtttlReaderTest, TheOctaveOffsetMovesEveryOctave) {
  // With N = -1 the default octave 5 becomes 4 and gives plain A, and a6 becomes 5 and gives A2.
  // a4 becomes 3, is raised by one octave and so looks the same as the first note.
  const Reading older = read("x:d=4,o=5,b=100:a,a6,a4", -1);
  ASSERT_TRUE(older.tune.converted);
  EXPECT_EQ(older.tune.text, "TEMPO=100\n4A 4A2 4A\n");
  EXPECT_EQ(older.tune.approximations, 1);  // a4 is now below octave 1
  // With N = 2 octave 5 becomes 7, the multiplier 8, and octave 4 becomes 6, the multiplier 4.
  const Reading higher = read("x:d=4,o=5,b=100:a,a4", 2);
  EXPECT_EQ(higher.tune.text, "TEMPO=100\n4A8 4A4\n");
}

TEST(RtttlReaderTest, LongTunesWrapAtSeventyTwoColumns) {
  std::string rtttl = "x:d=16,o=7,b=200:";
  // Each note is written as "16#C8", five columns, so at most 12 fit on a line: 12 * 5 + 11 spaces
  // = 71, and a thirteenth would make 77.
  for (int i = 0; i < 100; ++i) rtttl += "c#,";
  const Reading reading = read(rtttl);
  ASSERT_TRUE(reading.tune.converted);
  const std::string& text = reading.tune.text;
  ASSERT_EQ(text.substr(0, 10), "TEMPO=200\n");
  // Putting the lines back together with single spaces must give the plain list of 100 notes,
  // which shows that no break loses, repeats or cuts a note.
  std::string joined;
  size_t lineStart = 10;
  while (lineStart < text.size()) {
    const size_t lineEnd = text.find('\n', lineStart);
    // The last line needs its line end too. Without this stop, npos + 1 would wrap to 0 and the
    // loop would start again from the beginning for ever.
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_LE(lineEnd - lineStart, 72u);
    joined += (joined.empty() ? "" : " ") +
              text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
  }
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += i == 0 ? "16#C8" : " 16#C8";
  EXPECT_EQ(joined, expected);
}

TEST(RtttlReaderTest, FaultsStopTheReadingWithTheirPlace) {
  // Far more digits than a 64-bit integer holds, so a reader that let the number wrap could take
  // it for a valid value.
  const std::string hundredDigits(100, '9');
  struct Case {
    // These are std::string, unlike the tables above, because some rows are built by concatenation
    // and a pointer into such a temporary would dangle.
    std::string rtttl;
    std::string problem;
  };
  // A quoted token is cut after 40 units, which is why "d=" is followed by 38 digits and "e" by 39
  // before the ellipsis. The limits are tried one step beyond: 2147483648 for the tempo, and
  // octave 35, which would need 2^31. A colon after the second, as in "e5:g", belongs to the note
  // and makes it faulty.
  const Case cases[] = {
      {"x:d=3:e", "1:3: 'd=3': the default duration is 1, 2, 4, 8, 16 or 32"},
      {"x:d=" + hundredDigits + ":e",
       "1:3: 'd=" + hundredDigits.substr(0, 38) +
           "\u2026': the default duration is 1, 2, 4, 8, 16 or 32"},
      {"x:b=0:e",
       "1:3: 'b=0': a tempo of 0 beats per minute makes every note last for "
       "ever"},
      {"x:b=2147483648:e",
       "1:3: 'b=2147483648': Warblet's tempo goes up to 2147483647 beats per "
       "minute"},
      {"x:b=" + hundredDigits + ":e",
       "1:3: 'b=" + hundredDigits.substr(0, 38) +
           "\u2026': Warblet's tempo goes up to 2147483647 beats per minute"},
      {"x:o=35:e",
       "1:3: 'o=35': Warblet's octaves go up to 2^30 times the base, RTTTL "
       "octave 34 with no offset"},
      {"x::e" + hundredDigits,
       "1:4: 'e" + hundredDigits.substr(0, 39) +
           "\u2026': Warblet's octaves go up to 2^30 times the base, RTTTL "
           "octave 34 with no offset"},
      {"x::\n  e,\n 9e", "3:2: '9e': a duration is 1, 2, 4, 8, 16 or 32"},
      // A token of exactly 40 units is shown whole, one of 41 cut.
      {"x::" + hundredDigits.substr(0, 39) + "e",
       "1:4: '" + hundredDigits.substr(0, 39) +
           "e': a duration is 1, 2, 4, 8, 16 or 32"},
      {"x::" + hundredDigits.substr(0, 40) + "e",
       "1:4: '" + hundredDigits.substr(0, 40) +
           "\u2026': a duration is 1, 2, 4, 8, 16 or 32"},
      {"x::" + hundredDigits + "e",
       "1:4: '" + hundredDigits.substr(0, 40) +
           "\u2026': a duration is 1, 2, 4, 8, 16 or 32"},
      {"x::4x",
       "1:4: '4x': not an RTTTL note: a note is "
       "[duration]letter[#][.][octave][.], the letter a to g, h or p"},
      {"x::4",
       "1:4: '4': not an RTTTL note: a note is "
       "[duration]letter[#][.][octave][.], the letter a to g, h or p"},
      {"x::4.e",
       "1:4: '4.e': not an RTTTL note: a note is "
       "[duration]letter[#][.][octave][.], the letter a to g, h or "
       "p"},
      {"x::e5:g",
       "1:4: 'e5:g': not an RTTTL note: a note is "
       "[duration]letter[#][.][octave][.], the letter a to g, h "
       "or p"},
      {"x::p#", "1:4: 'p#': a pause has no sharp"},
      {"x::e.5.", "1:4: 'e.5.': a note has one dot at most"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(problemOf(c.rtttl), c.problem) << c.rtttl;
  }
}

TEST(RtttlReaderTest, TextsOfAnotherFormReadAsRtttlOnRequestFailClearly) {
  // The first problem concerns the text as a whole, so it quotes no token. A semicolon separates
  // nothing, so "d=4;o=5" is one control with a bad value, while the comma in "b=1,2" does
  // separate and leaves "2" as a control of its own.
  EXPECT_EQ(problemOf("4C2 8D2"),
            "1:1: not RTTTL: no ':' ends a name or controls section");
  EXPECT_EQ(problemOf("x:d=4;o=5:e"),
            "1:3: 'd=4;o=5': the value of a control is a whole number");
  EXPECT_EQ(problemOf("x:4e:e"),
            "1:3: '4e': a control is a key, '=' and a number");
  EXPECT_EQ(problemOf("x:b=1,2:e"),
            "1:7: '2': a control is a key, '=' and a number");
}

TEST(RtttlReaderTest, RecognisesRtttlByItsFormAlone) {
  struct Case {
    const char* text;
    bool rtttl;
  };
  // The rows come in near pairs: a line end is allowed among the controls but not in the name, and
  // empty controls are allowed after a name, even an empty notes section after them, but not
  // without a name. "a:b" fails both ways, as it has no second colon and "a" is no pair. In "d=4
  // o=5" the missing comma leaves a value that is not all digits.
  const Case cases[] = {
      {"name:d=4,o=5,b=100:e", true},
      {":d=4:e", true},
      {"x::e", true},
      {"d=4,o=5,b=63:8e,8e", true},
      {"  Star Wars : d = 4 , O = 5 :\n e", true},
      {"x:\nd=4,\no=5\n:\ne", true},
      {"x:d=4,o=5,b=100:", true},
      {"x:d=abc:e", false},
      {"x:d=:e", false},
      {"x:4e:e", false},
      {"TEMPO=120 4C2 8D2", false},
      {"TEMPO=120\r\n4C2 8D2\r\n", false},
      {"4C2 8D2", false},
      {"", false},
      {"TEMPO=120", false},
      {"TEMPO=120 4C2: 8D2", false},
      {"TEMPO=120:4C2", true},  // "TEMPO=120" is a controls section
      {"a:b", false},
      {"name\nx:d=4:e", false},
      {"d=4 o=5:e", false},
      {"TEMPO=$78:", false},
      {"  :4C2 8D2", false},  // no name, and no pair in the controls
      {":4C2", false},
      {" , :4C2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looksLikeRtttl(textFromUtf8(c.text)), c.rtttl) << c.text;
  }
}

}  // namespace
}  // namespace warblet
