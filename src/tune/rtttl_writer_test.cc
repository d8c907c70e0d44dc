/*
 * Converts short Warblet tunes to RTTTL and compares the text, the number of approximations, and
 * the places and wording of reports. Conversions go through write(), which scripts the random
 * source, names the tune "t" and gathers the reports in the order they are made. Later tests feed
 * the written RTTTL back through convertRtttlToWarblet() and compare what the player would sound,
 * or the text itself where the tune was already in canonical form.
 */
#include "tune/rtttl_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tests/support/tune_sound.h"
#include "tune/rtttl_reader.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

struct Writing {
  ConvertedTune tune;
  std::vector<std::string> reports;
};

Writing write(const std::string& warblet, std::vector<int32_t> random = {},
              int32_t octaveOffset = 0) {
  Writing writing;
  FakeRandom source;
  source.values = std::move(random);
  // The converter keeps a reference to this sink, not a copy, so it has to be a named object that
  // lives until the conversion returns.
  const ApproximationSink sink = [&](const Approximation& approximation) {
    writing.reports.push_back(
        utf8FromText(describeApproximation(approximation)));
  };
  writing.tune = convertWarbletToRtttl(textFromUtf8(warblet), "t", octaveOffset,
                                       source, sink);
  // The converter counts an approximation whether or not it has a sink, so this holds every
  // conversion made here to exactly one report per count.
  EXPECT_EQ(writing.tune.approximations,
            static_cast<int64_t>(writing.reports.size()));
  return writing;
}

// Every kind of token, behind three quarter notes in octave 2 that make
// d=4 and o=5 the defaults, so that the token's own RTTTL shows in full.
TEST(RtttlWriterTest, WritesEveryKindOfToken) {
  struct Case {
    const char* token;
    const char* rtttl;  // what follows "c,c,c"; "" for nothing
    int approximations;
  };
  // A length number n lasts 32 / n units, cut to a whole number: 10 and 9 both give 3, a dotted
  // sixteenth, while 6 gives 5, which takes an eighth and a thirty-second. The number after the
  // name multiplies the pitch, so 2 is RTTTL octave 5 and 32 is octave 9; 64 would need octave 10
  // and falls to b9, the highest candidate. 4294967295 wraps to -1, an inverted wave at the base
  // pitch, hence c4 with a report.
  const Case cases[] = {
      {"1A2", "1a", 0},
      {"2A2", "2a", 0},
      {"8A2", "8a", 0},
      {"16A2", "16a", 0},
      {"32A2", "32a", 0},
      {"8.A2", "8a.", 0},
      {"4.A2", "a,16a", 1},
      {"6A2", "8a,32a", 1},
      {"10A2", "16a.", 0},
      {"9A2", "16a.", 0},
      {"4.-", "p,16p", 1},
      {"64A2", "", 1},
      {"64-", "", 1},
      {"4a", "a4", 0},
      {"4A4", "a6", 0},
      {"4A8", "a7", 0},
      {"4A16", "a8", 0},
      {"4A32", "a9", 0},
      {"4#C2", "c#", 0},
      {"16#F4", "16f#6", 0},
      {"4#E2", "f", 0},
      {"4#B", "c", 0},
      {"4C3", "g", 1},
      {"4A0", "p", 0},
      {"4-", "p", 0},
      {"4-2", "p", 0},
      {"4X", "32p", 1},
      {"C", "32p", 1},
      {"0C", "32p", 1},
      {"4C4294967295", "c4", 1},
      {"4A2147483647", "b9", 1},
      {"C4", "c4", 0},
      {"4A64", "b9", 1},
  };
  for (const Case& c : cases) {
    const Writing writing =
        write(std::string("TEMPO=100 4C2 4C2 4C2 ") + c.token);
    ASSERT_TRUE(writing.tune.converted) << c.token;
    // A token that writes nothing must not leave a comma behind either.
    const std::string tail = *c.rtttl ? std::string(",") + c.rtttl : "";
    EXPECT_EQ(writing.tune.text, "t:d=4,o=5,b=100:c,c,c" + tail + "\n")
        << c.token;
    EXPECT_EQ(writing.tune.approximations, c.approximations) << c.token;
  }
}

TEST(RtttlWriterTest, TheTempoIsTheHeadersOrTheDefault) {
  struct Case {
    const char* warblet;
    std::vector<int32_t> random;
    const char* rtttl;
    int approximations;
  };
  // 4294967416 is 2^32 + 120 and wraps to 120. An empty tune has nothing to count, so d and o fall
  // back to 4 and 6. In the last case the single 32p sets d=32, but a pause counts towards no
  // octave, so o stays 6.
  const Case cases[] = {
      {"4C2", {}, "t:d=4,o=5,b=156:c\n", 0},
      {"TEMPO=120 4C2", {}, "t:d=4,o=5,b=120:c\n", 0},
      {"tempo = $78 4C2", {}, "t:d=4,o=5,b=120:c\n", 0},
      {"TEMPO=4294967416 4C2", {}, "t:d=4,o=5,b=120:c\n", 0},
      {"TEMPO=-5 4C2", {200}, "t:d=4,o=5,b=200:c\n", 1},
      {"", {}, "t:d=4,o=6,b=156:\n", 0},
      {"TEMPO=90 ", {}, "t:d=32,o=6,b=156:p\n", 1},  // no space: a note
  };
  for (const Case& c : cases) {
    const Writing writing = write(c.warblet, c.random);
    ASSERT_TRUE(writing.tune.converted) << c.warblet;
    EXPECT_EQ(writing.tune.text, c.rtttl) << c.warblet;
    EXPECT_EQ(writing.tune.approximations, c.approximations) << c.warblet;
  }
}

TEST(RtttlWriterTest, NotesThePlayerGivesNoTimeAreReported) {
  // A thirty-second lasts 7500 / tempo ms: exactly 1 ms at 7500, but just under 1 at 7501, which
  // is cut to 0.
  EXPECT_EQ(write("TEMPO=7500 32C 32-").tune.approximations, 0);
  const Writing fast = write("TEMPO=7501 32C 16C");
  // Durations 16 and 32 occur once each. The preferred quarter does not occur, so it cannot win
  // the tie, and the first of the equals, 16, becomes the default.
  EXPECT_EQ(fast.tune.text, "t:d=16,o=4,b=7501:32c,c\n");
  ASSERT_EQ(fast.reports.size(), 1u);
  // Reports write the octave and duration out in full, so this says 32c4 where the tune has 32c.
  EXPECT_EQ(fast.reports[0],
            "1:12: '32C': wrote '32c4' instead (at tempo 7501 the player "
            "gives it 0 ms (it counts whole milliseconds), while RTTTL's note "
            "lasts a fraction of one)");
}

TEST(RtttlWriterTest, ATempoOfZeroCannotBeWritten) {
  for (const char* warblet :
       {"TEMPO=0 4C", "TEMPO=abc 4C", "\n  TEMPO=-0 4C"}) {
    const Writing writing = write(warblet);
    EXPECT_FALSE(writing.tune.converted) << warblet;
    EXPECT_EQ(writing.tune.problem.message,
              "a tempo of 0 gives every note no time at all, which RTTTL "
              "cannot say")
        << warblet;
  }
  // The place is that of the first character that is not blank, past the empty line and the
  // indent. -0 is zero, not negative, so it fails instead of drawing a tempo.
  EXPECT_EQ(
      utf8FromText(describeProblem(write("\n  TEMPO=-0 4C").tune.problem)),
      "2:3: 'TEMPO=-0': a tempo of 0 gives every note no time at all, "
      "which RTTTL cannot say");
}

TEST(RtttlWriterTest, ReportsEveryApproximationAtItsToken) {
  const Writing writing = write(
      "TEMPO=-1\r\n"
      "4C2 4.E2\t8D3\n"
      "\n"
      "   64A  4X\r"
      "4C2");
  ASSERT_TRUE(writing.tune.converted);
  EXPECT_EQ(writing.tune.text, "t:d=4,o=5,b=125:c,e,16e,8a,32p,c\n");
  ASSERT_EQ(writing.reports.size(), 5u);
  EXPECT_EQ(writing.reports[0],
            "1:1: 'TEMPO=-1': wrote 'b=125' instead (a negative tempo plays "
            "at a random tempo from 125 to 240; this one was drawn)");
  EXPECT_EQ(writing.reports[1],
            "2:5: '4.E2': wrote '4e5,16e5' instead (no RTTTL note lasts 10 "
            "thirty-seconds: two notes keep the length, and the second "
            "starts anew)");
  EXPECT_EQ(writing.reports[2],
            "2:10: '8D3': wrote '8a5' instead (it sounds at 881 Hz, which no "
            "RTTTL note does; the nearest sounds at 880 Hz)");
  EXPECT_EQ(writing.reports[3],
            "4:4: '64A': wrote nothing instead (its length number is above "
            "32, so it lasts no time)");
  EXPECT_EQ(writing.reports[4],
            "4:9: '4X': wrote '32p' instead (not a Warblet note: the player "
            "rests a quarter of a thirty-second there, the shortest RTTTL "
            "pause is a thirty-second)");
}

// A note of no length only sets the player's last sample to 0: where that
// is 0 already (at the start, after a pause, a wrong note or another such
// note) leaving it out is exact and said nothing of.
TEST(RtttlWriterTest, NotesOfNoLengthLeftOutExactlyAreNotReported) {
  const Writing writing = write("TEMPO=100 64- 64A 4C 64B 4- 64C 4X 64D4");
  EXPECT_EQ(writing.tune.text, "t:d=4,o=4,b=100:c,p,32p\n");
  // 64- and 64A come before any sound, 64C follows a pause and 64D4 a wrong note, so these four go
  // unreported. 64B follows the sounding 4C and cuts its last sample to 0, which is a real change.
  ASSERT_EQ(writing.reports.size(), 2u);
  EXPECT_EQ(writing.reports[0].substr(0, 19), "1:22: '64B': wrote ");
  EXPECT_EQ(writing.reports[1].substr(0, 11), "1:33: '4X':");
}

TEST(RtttlWriterTest, JoinedHeaderAndNotesKeepTheirPlaces) {
  // "TEMPO= 120" and "4C =8D" are joined by the normalisation; the tokens
  // after them are still found where the file has them.
  const Writing writing = write("TEMPO= 120\n4C =8D 4X");
  // Places are found by counting characters that are not blank, so blanks removed by the joining
  // do not shift them. Multiplier 8 is 2^3, three octaves above 4.
  EXPECT_EQ(writing.tune.text, "t:d=4,o=7,b=120:c,32p\n");  // C octave 8
  ASSERT_EQ(writing.reports.size(), 1u);
  EXPECT_EQ(writing.reports[0].substr(0, 11), "2:8: '4X': ");
}

TEST(RtttlWriterTest, DefaultsAreTheCommonestDurationAndOctave) {
  EXPECT_EQ(write("8C 8D 8E 4F 8G4 8A4").tune.text,
            "t:d=8,o=4,b=156:c,d,e,4f,g6,a6\n");
  // Ties go to the quarter and to octave 6.
  EXPECT_EQ(write("8C4 4C4 8C 4C").tune.text, "t:d=4,o=6,b=156:8c,c,8c4,c4\n");
}

TEST(RtttlWriterTest, TheOctaveOffsetMovesEveryOctave) {
  // Octave 4 minus the offset has multiplier 1: with -1 the base is octave 5, and lower octaves
  // are no candidates.
  EXPECT_EQ(write("4A 4A2 4A", {}, -1).tune.text, "t:d=4,o=5,b=156:a,a6,a\n");
  // With +4, RTTTL octave 0 is the base: nothing lower can be written.
  EXPECT_EQ(write("4A 4A512", {}, 4).tune.text, "t:d=4,o=0,b=156:a,a9\n");
}

TEST(RtttlWriterTest, NamesKeepOnlyPlainCharacters) {
  EXPECT_EQ(rtttlName("ode-to-joy"), "ode-to-joy");
  EXPECT_EQ(rtttlName("Star Wars: Theme, 2"), "Star Wars Theme 2");
  // The accented letter is two bytes in UTF-8, and both are dropped.
  EXPECT_EQ(rtttlName("caf\xC3\xA9\n"), "caf");
  EXPECT_EQ(rtttlName(":,\x1B"), "tune");
  EXPECT_EQ(rtttlName(""), "tune");
}

// What the player does with a tune, token by token.
std::vector<std::pair<int32_t, double>> soundOfTune(const std::string& tune) {
  // Normalised first, since that is the text the player loads.
  return soundOf(normaliseTuneText(textFromUtf8(tune)));
}

TEST(RtttlWriterTest, TunesComeBackExactlyWhereNothingWasReported) {
  const char* tunes[] = {
      "TEMPO=120\n4C2 8D2\n",
      "TEMPO=140\n4E2 4F2 4G2 4D2 8.E2 16D2 2D2\n",
      "TEMPO=63\n1#C 2#D2 8.#F4 32#G8 16#A16 4B32 4- 16- 1-\n",
      "TEMPO=200\n4#E 4#B 4C0 16.C 9D2\n",
      "4C 8D 8E\n",
      "\n",
  };
  for (const char* tune : tunes) {
    const Writing there = write(tune);
    ASSERT_TRUE(there.tune.converted) << tune;
    EXPECT_EQ(there.tune.approximations, 0) << tune;
    // Read with the same offset, 0, as it was written with; another would shift every octave.
    const ConvertedTune back =
        convertRtttlToWarblet(textFromUtf8(there.tune.text), 0, nullptr);
    ASSERT_TRUE(back.converted) << there.tune.text;
    EXPECT_EQ(back.approximations, 0) << there.tune.text;
    // Sounds are compared because spellings may differ: 4#E comes back as an F, and 4C0 as a
    // pause.
    EXPECT_EQ(soundOfTune(back.text), soundOfTune(tune)) << tune << back.text;
  }
  // Written in canonical form, a tune comes back as the same text.
  const std::string canonical =
      "TEMPO=140\n4E2 4E2 4F2 4G2 8.E2 16D2 2D2 32C 1-\n";
  EXPECT_EQ(convertRtttlToWarblet(textFromUtf8(write(canonical).tune.text), 0,
                                  nullptr)
                .text,
            canonical);
}

}  // namespace
}  // namespace warblet
