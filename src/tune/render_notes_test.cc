#include "tune/render_notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tests/support/reference_synthesis.h"
#include "tests/support/wrong_token_log.h"

namespace warblet {
namespace {

constexpr int32_t kRate = 44100;
constexpr float kVolume = 0.1F;

// One tone of the expected tune: its pitch in whole hertz, its length and
// its amplitude.
struct Tone {
  double hz;
  int64_t ms;
  double amplitude = 26;
};

// The samples a tune must leave, written out from the rules here: 44.1
// frames per ms rounded half to even (in integers), each tone's k + 1 values
// starting on the previous tone's last frame.
std::vector<int32_t> expectedSamples(const std::vector<Tone>& tones) {
  // A tune starts as one frame of value 0, which is all that an empty text leaves.
  std::vector<int32_t> samples{0};
  for (const Tone& tone : tones) {
    // Tenths of a frame, so that the rounding needs no floating point: 15 ms gives 6615, a tie at
    // 661.5 that goes to the even 662, while 12 ms gives 5292 and rounds down to 529. Negative
    // lengths count as 0.
    const int64_t tenths = 441 * std::max<int64_t>(tone.ms, 0);
    int64_t k = tenths / 10;
    if (tenths % 10 > 5 || (tenths % 10 == 5 && k % 2 != 0)) ++k;
    // The last frame is shared, so a tone adds k frames and not k + 1. With k = 0 it adds none and
    // only sets that frame to sin(0) = 0, which is how {0, 0} stands for a zero-length note.
    const size_t start = samples.size() - 1;
    samples.resize(start + size_t(k) + 1);
    for (int64_t i = 0; i <= k; ++i) {
      // The constant is 2 pi rounded to float and then widened. A more exact value or another
      // order of the products could move a sample across a rounding boundary and break the exact
      // comparison.
      const double phase =
          ((tone.hz * 6.2831854820251465) * double(i)) / 44100.0;
      samples[start + size_t(i)] =
          int32_t(std::nearbyint(tone.amplitude * std::sin(phase)));
    }
  }
  return samples;
}

std::vector<int32_t> samplesOf(const SampleBuffer& buffer) {
  return std::vector<int32_t>(buffer.channelData(0),
                              buffer.channelData(0) + buffer.frameCount());
}

struct Render {
  int32_t wrongNotes;
  std::vector<int32_t> samples;
  std::vector<LoggedWrongToken> wrong;
};

Render render(TextView text, int32_t tempo, int32_t bits = 8) {
  SampleBuffer buffer(1, 1);
  WrongTokenLog log;
  const int32_t wrong =
      renderNotes(buffer, {kVolume, kRate, bits}, text, tempo, log.sink());
  return {wrong, samplesOf(buffer), log.notes};
}

using WrongTokens = std::vector<LoggedWrongToken>;

TEST(NoteLengthTest, LengthsAtTheUsualTempos) {
  struct Row {
    int32_t tempo;
    int32_t ms[8];  // 32, 16, 10, 8, 6, 4, 2 and 1 units
    int32_t rest;
  };
  // At 156, 32 units last 240000 / 156 = 1538.46 ms, cut to 1538, and the rest is 1875 / 156 =
  // 12.02 ms, cut to 12.
  const Row rows[] = {
      {156, {1538, 769, 480, 384, 288, 192, 96, 48}, 12},
      {125, {1920, 960, 600, 480, 360, 240, 120, 60}, 15},
      {240, {1000, 500, 312, 250, 187, 125, 62, 31}, 7},
  };
  const int32_t units[8] = {32, 16, 10, 8, 6, 4, 2, 1};
  for (const Row& row : rows) {
    for (int u = 0; u < 8; ++u) {
      EXPECT_EQ(noteLengthMs(units[u], row.tempo), row.ms[u])
          << units[u] << " units at " << row.tempo;
    }
    EXPECT_EQ(wrongNoteRestMs(row.tempo), row.rest) << row.tempo;
  }
  // For positive tempos the length is the integer quotient.
  for (int32_t tempo = 1; tempo <= 5000; ++tempo) {
    for (int32_t u = 0; u <= 32; ++u) {
      // ASSERT ends the test at the first mismatch, as the loops make 165000 of these checks.
      ASSERT_EQ(noteLengthMs(u, tempo), u * 7500 / tempo) << u << " " << tempo;
    }
    ASSERT_EQ(wrongNoteRestMs(tempo), 1875 / tempo) << tempo;
  }
}

TEST(NoteLengthTest, EdgeTemposAndUnitsHaveDefinedLengths) {
  struct Case {
    int32_t units;
    int32_t tempo;
    int32_t ms;
  };
  // Tempo 0 gives 0 instead of a division by zero. Negative quotients are cut toward zero (-60000
  // / 156 = -384.6 gives -384), and quotients outside 32 bits stop at the nearest limit, as the
  // last two rows show.
  const Case cases[] = {
      {8, 0, 0},
      {0, 0, 0},
      {32, 240000, 1},
      {32, 240001, 0},
      {8, -156, -384},
      {1, INT32_MAX, 0},
      {32, INT32_MIN, 0},
      {INT32_MAX, 1, INT32_MAX},
      {INT32_MIN, 1, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noteLengthMs(c.units, c.tempo), c.ms)
        << c.units << " units at " << c.tempo;
  }
  EXPECT_EQ(wrongNoteRestMs(0), 0);
  EXPECT_EQ(wrongNoteRestMs(1875), 1);
  EXPECT_EQ(wrongNoteRestMs(1876), 0);
  EXPECT_EQ(wrongNoteRestMs(-125), -15);
}

TEST(RenderNotesTest, TwoNoteTuneGivesThirtyThreeThousandFrames) {
  const Render result = render(u"4C2 8D2", 120);
  EXPECT_EQ(result.wrongNotes, 0);
  EXPECT_TRUE(result.wrong.empty());
  ASSERT_EQ(result.samples.size(), 33076u);
  EXPECT_EQ(result.samples, expectedSamples({{523, 500}, {587, 250}}));
}

TEST(RenderNotesTest, WrongNoteIsReportedAndBecomesAShortRest) {
  const Render result = render(u"4A 8X 16-", 156);
  EXPECT_EQ(result.wrongNotes, 1);
  EXPECT_EQ(result.wrong, (WrongTokens{{u"8X", 2, 1}}));
  ASSERT_EQ(result.samples.size(), 21698u);
  EXPECT_EQ(result.samples, expectedSamples({{440, 384}, {0, 12}, {0, 96}}));
}

// Sharps, dots, octaves, a rest and octave 0, at tempo 240; and the same
// notes at 16 bits.
TEST(RenderNotesTest, MixedTuneFollowsTheRules) {
  // The dotted quarter E counts 10 units, not 12: 10 * 7500 / 240 = 312.5, cut to 312 ms. The
  // octave multiplies the pitch, so C0 comes to 0 Hz and is silent for its 250 ms.
  const std::vector<Tone> eightBit = {{989, 312}, {311, 125}, {740, 31},
                                      {392, 500}, {0, 62},    {0, 250}};
  const Render result = render(u"4.E3 8#D 32#F2 2G 16- 4C0", 240);
  EXPECT_EQ(result.wrongNotes, 0);
  EXPECT_EQ(result.samples, expectedSamples(eightBit));

  std::vector<Tone> sixteenBit = eightBit;
  for (Tone& tone : sixteenBit) tone.amplitude = 3277;
  EXPECT_EQ(render(u"4.E3 8#D 32#F2 2G 16- 4C0", 240, 16).samples,
            expectedSamples(sixteenBit));
}

TEST(RenderNotesTest, WrongNotesAreQuotedAsWritten) {
  struct Case {
    const char16_t* text;
    int32_t tempo;
    int32_t wrongNotes;
    WrongTokens wrong;  // token, its number, the count so far
    std::vector<Tone> tones;
  };
  const Case cases[] = {
      {u"4c", 156, 0, {}, {{262, 384}}},
      {u"4x", 156, 1, {{u"4x", 1, 1}}, {{0, 12}}},
      {u"C 0C 4H",
       156,
       3,
       {{u"C", 1, 1}, {u"0C", 2, 2}, {u"4H", 3, 3}},
       {{0, 12}, {0, 12}, {0, 12}}},
      {u"8,C 4A 1.",
       125,
       2,
       {{u"8,C", 1, 1}, {u"1.", 3, 2}},
       {{0, 15}, {440, 480}, {0, 15}}},
      // Beyond tempo 1875 the rest lasts 0 ms: no frame, last value 0.
      {u"8A 4Q", 2000, 1, {{u"4Q", 2, 1}}, {{440, 15}, {0, 0}}},
  };
  for (const Case& c : cases) {
    const Render result = render(c.text, c.tempo);
    EXPECT_EQ(result.wrongNotes, c.wrongNotes) << utf8FromText(c.text);
    EXPECT_EQ(result.wrong, c.wrong) << utf8FromText(c.text);
    EXPECT_EQ(result.samples, expectedSamples(c.tones)) << utf8FromText(c.text);
  }
}

// The walk takes fields between single spaces and ends at the first empty
// one; zero-unit notes add nothing but end the buffer on a 0.
TEST(RenderNotesTest, WalkStopsAtTheFirstEmptyField) {
  struct Case {
    const char16_t* text;
    std::vector<Tone> tones;
  };
  // A leading space makes the first field empty, so nothing of " 4A" is played. Lengths 64 and 49
  // come to 0 units; such a note is not wrong, and the walk goes on past it.
  const Case cases[] = {
      {u"", {}},
      {u" 4A", {}},
      {u"4A  4C", {{440, 384}}},
      {u"4A ", {{440, 384}}},
      {u"4A 64A", {{440, 384}, {0, 0}}},
      {u"4A 49.A 4C", {{440, 384}, {0, 0}, {262, 384}}},
  };
  for (const Case& c : cases) {
    const Render result = render(c.text, 156);
    EXPECT_EQ(result.wrongNotes, 0) << utf8FromText(c.text);
    EXPECT_EQ(result.samples, expectedSamples(c.tones)) << utf8FromText(c.text);
  }
}

// No length exists at tempo 0: notes and rests last 0 ms, wrong notes are
// still reported.
TEST(RenderNotesTest, TempoZeroRendersSilence) {
  const Render result = render(u"4A 8X 1C2 16-", 0);
  EXPECT_EQ(result.wrongNotes, 1);
  EXPECT_EQ(result.wrong, (WrongTokens{{u"8X", 2, 1}}));
  EXPECT_EQ(result.samples, std::vector<int32_t>{0});
}

TEST(CountTuneFramesTest, AgreesWithRendering) {
  const char16_t* texts[] = {
      u"",         u"4C2 8D2",      u"4A 8X 16-",   u"4.E3 8#D 32#F2 2G 16-",
      u"C 0C 4H",  u"4A  4C",       u"64A 49.A 1A", u"8,C 4c 1. 4C0 -4C",
      u"1A 1A 1A", u"16- 16- 4#B3", u"4A 4Z 4A 4Z"};
  for (const char16_t* text : texts) {
    for (int32_t tempo : {0, 40, 60, 125, 156, 240, 1875, 1876, 240001, -5}) {
      SampleBuffer buffer(1, 1);
      renderNotes(buffer, {kVolume, kRate, 8}, text, tempo);
      EXPECT_EQ(countTuneFrames(text, tempo, kRate), buffer.frameCount())
          << utf8FromText(text) << " at " << tempo;
    }
  }
}

// Lengths far beyond one image are counted exactly, without rendering.
TEST(CountTuneFramesTest, CountsLongTunesInSixtyFourBits) {
  Text wholeNotes;
  for (int i = 0; i < 300; ++i) wholeNotes += i == 0 ? u"1A" : u" 1A";
  // 240000 ms each: 10584000 frames.
  EXPECT_EQ(countTuneFrames(wholeNotes, 1, kRate), 1 + 300 * int64_t{10584000});
  // At the highest rate each note is 240000 ms * 2147483.647 frames/ms.
  EXPECT_EQ(countTuneFrames(wholeNotes, 1, INT32_MAX),
            1 + 300 * int64_t{515396075280});
}

}  // namespace
}  // namespace warblet
