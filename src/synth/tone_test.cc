/*
 * Checks tone synthesis layer by layer: a table lookup gives a base frequency, which the octave
 * turns into a whole-number pitch, while length and volume become a frame count and an amplitude,
 * and appendTone() makes samples of them all. Expected results are literals or come from helpers
 * that restate the rules for 44100 Hz. Comparisons are exact, so a change in rounding or in the
 * order of floating-point steps can fail them. Buffers begin with one frame because a tone of k
 * frames writes k + 1 values, the first of them onto the buffer's last existing frame.
 */
#include "synth/tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/reference_synthesis.h"

namespace warblet {
namespace {

constexpr int32_t kRate = 44100;
// As a float this lies slightly above one tenth, and that decides a rounding: at 16 bits an exact
// tenth of 32765 would be 3276.5 and go to the even 3276, while this value gives 3277.
constexpr float kVolume = 0.1F;

// Copies channel 0 alone, which is the whole sound in the mono buffers used here.
std::vector<int32_t> values(const SampleBuffer& buffer) {
  return std::vector<int32_t>(buffer.channelData(0),
                              buffer.channelData(0) + buffer.frameCount());
}

// Copying the bytes reinterprets the pattern without breaking the aliasing rules, so a table entry
// can be checked to its last bit.
float floatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The rule written out plainly: round-half-even of 441 * ms / 10 in integers.
int64_t framesAt44100(int64_t ms) {
  if (ms <= 0) return 0;
  // 44100 frames a second are 44.1 a millisecond, so 441 * ms counts tenths of a frame. The
  // product needs 64 bits: at INT32_MAX ms it is about 9.5e11.
  const int64_t tenths = 441 * ms;
  int64_t frames = tenths / 10;
  const int64_t rest = tenths % 10;
  // An exact half moves up only from an odd count: 5 ms is 2205 tenths, and 220 stays; 15 ms is
  // 6615 tenths, and 661 becomes 662.
  if (rest > 5 || (rest == 5 && frames % 2 != 0)) ++frames;
  return frames;
}

// One tone's k + 1 values as the rule gives them, computed here directly.
std::vector<int32_t> expectedSine(int64_t k, double amplitude, double hz) {
  std::vector<int32_t> out;
  // The bound is inclusive: i = 0 is the zero on the frame where the previous sound ended, and i =
  // k is the new last frame.
  for (int64_t i = 0; i <= k; ++i) {
    // The factor is two pi rounded to float and then widened. Keep it and the grouping as they
    // are, since another constant or order of operations could move a product across a rounding
    // boundary.
    const double phase = ((hz * 6.2831854820251465) * double(i)) / 44100.0;
    out.push_back(int32_t(std::nearbyint(amplitude * std::sin(phase))));
  }
  return out;
}

TEST(NoteFrequencyTableTest, HoldsTheFifteenNotesFromTheFirstLookup) {
  struct Entry {
    const char16_t* name;
    uint32_t bits;
    double value;
  };
  // Each entry is given both as float bits and as the double that float widens to, so a table
  // typed with shortened decimals would fail. #E and F share one pattern.
  const Entry entries[] = {
      {u"-", 0x00000000, 0.0},
      {u"C", 0x4382D021, 261.6260070800781},
      {u"#C", 0x438A976D, 277.1830139160156},
      {u"D", 0x4392D51F, 293.6650085449219},
      {u"#D", 0x439B9042, 311.12701416015625},
      {u"E", 0x43A4D062, 329.62799072265625},
      {u"#E", 0x43AE9D2F, 349.2279968261719},
      {u"F", 0x43AE9D2F, 349.2279968261719},
      {u"#F", 0x43B8FF3B, 369.9939880371094},
      {u"G", 0x43C3FF5C, 391.9949951171875},
      {u"#G", 0x43CFA70A, 415.30499267578125},
      {u"A", 0x43DC0000, 440.0},
      {u"#A", 0x43E914FE, 466.16400146484375},
      {u"B", 0x43F6F106, 493.88299560546875},
      {u"#B", 0x4402D010, 523.2509765625},
  };
  for (const Entry& entry : entries) {
    const std::optional<float> found = NoteFrequencyTable::lookup(entry.name);
    ASSERT_TRUE(found.has_value()) << utf8FromText(entry.name);
    EXPECT_EQ(*found, floatFromBits(entry.bits)) << utf8FromText(entry.name);
    EXPECT_EQ(double(*found), entry.value) << utf8FromText(entry.name);
  }
  // Near misses show that a name must match whole and exactly: lower case, a doubled letter, a
  // trailing space, a sharp without its letter and the empty name all find nothing.
  for (const char16_t* missing :
       {u"X", u",C", u"c", u"", u"CC", u"#", u"C ", u"H", u"--", u"b"}) {
    EXPECT_FALSE(NoteFrequencyTable::lookup(missing).has_value())
        << utf8FromText(missing);
  }
}

TEST(ToneTest, FrameCountRoundsHalfToEven) {
  struct Case {
    int32_t rate;
    int32_t ms;
    int64_t frames;
  };
  // Rows at 5, 15 and 25 ms are exact halves (220.5, 661.5, 1102.5) and settle on even counts. A
  // length or rate of zero or below gives 0, and the last row needs a 64-bit result.
  const Case cases[] = {
      {kRate, 384, 16934}, {kRate, 5, 220},
      {kRate, 15, 662},    {kRate, 25, 1102},
      {kRate, 12, 529},    {kRate, 96, 4234},
      {kRate, 500, 22050}, {kRate, 250, 11025},
      {kRate, 0, 0},       {kRate, 1, 44},
      {kRate, -5, 0},      {kRate, INT32_MIN, 0},
      {0, 500, 0},         {-44100, 500, 0},
      {8000, 3, 24},       {INT32_MAX, INT32_MAX, 4611686014132420},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toneFrameCount(c.rate, c.ms), c.frames)
        << c.rate << " Hz, " << c.ms << " ms";
  }
  // Every length a tune can ask for at 44100 agrees with integer arithmetic.
  for (int32_t ms = 0; ms <= 300000; ++ms) {
    ASSERT_EQ(toneFrameCount(kRate, ms), framesAt44100(ms)) << ms << " ms";
  }
  // About 9.5e10 frames, which no longer fit in 32 bits.
  EXPECT_EQ(toneFrameCount(kRate, INT32_MAX), framesAt44100(INT32_MAX));
}

TEST(ToneTest, AmplitudeIsRoundedFullScaleTimesVolume) {
  struct Case {
    float volume;
    int32_t bits;
    int32_t amplitude;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Full scale is 255 at 8 bits and 32765 at 16; the other depths listed give 0, as does a volume
  // that is not a number. Infinite or huge volumes clamp to the same magnitude on both sides, so
  // INT32_MIN never appears in this table.
  const Case cases[] = {
      {kVolume, 8, 26},  // 25.50000038: just above the half
      {kVolume, 16, 3277},    {0.0F, 8, 0},
      {1.0F, 8, 255},         {1.0F, 16, 32765},
      {0.5F, 8, 128},     // 127.5: halves go to even
      {0.5F, 16, 16382},  // 16382.5
      {-kVolume, 8, -26},     {kVolume, 0, 0},
      {kVolume, 12, 0},       {kVolume, 24, 0},
      {kVolume, 32, 0},       {std::numeric_limits<float>::quiet_NaN(), 8, 0},
      {inf, 16, 2147483647},  {-inf, 8, -2147483647},
      {1e30F, 8, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toneAmplitude(c.volume, c.bits), c.amplitude)
        << c.volume << " at " << c.bits << " bits";
  }
}

TEST(ToneTest, PitchMultipliesByTheOctaveNumber) {
  struct Row {
    const char16_t* name;
    double hz[4];  // octaves 1 to 4
  };
  // The octave is a plain factor, not a power of two: A in octave 3 is 3 * 440 = 1320. Rounding
  // comes after the multiplication, so C in octave 2 is 523 (from 523.25) and not twice 262.
  const Row rows[] = {
      {u"-", {0, 0, 0, 0}},
      {u"C", {262, 523, 785, 1047}},
      {u"#C", {277, 554, 832, 1109}},
      {u"D", {294, 587, 881, 1175}},
      {u"#D", {311, 622, 933, 1245}},
      {u"E", {330, 659, 989, 1319}},
      {u"#E", {349, 698, 1048, 1397}},
      {u"F", {349, 698, 1048, 1397}},
      {u"#F", {370, 740, 1110, 1480}},
      {u"G", {392, 784, 1176, 1568}},
      {u"#G", {415, 831, 1246, 1661}},
      {u"A", {440, 880, 1320, 1760}},
      {u"#A", {466, 932, 1398, 1865}},
      {u"B", {494, 988, 1482, 1976}},
      {u"#B", {523, 1047, 1570, 2093}},
  };
  for (const Row& row : rows) {
    // Dereferencing without a check relies on every row's name being in the table.
    const float base = *NoteFrequencyTable::lookup(row.name);
    for (int32_t octave = 1; octave <= 4; ++octave) {
      EXPECT_EQ(tonePitch(base, octave), row.hz[octave - 1])
          << utf8FromText(row.name) << " octave " << octave;
    }
    EXPECT_EQ(tonePitch(base, 0), 0.0);
  }
  // Beyond 32 bits the pitch stays the exact product, rounded.
  EXPECT_EQ(tonePitch(440.0F, INT32_MAX), 944892804680.0);
  EXPECT_EQ(tonePitch(440.0F, -1), -440.0);
  // The factor is a power of two, so the product is exact in a double and already whole.
  EXPECT_EQ(tonePitch(floatFromBits(0x4382D021), INT32_MIN),
            std::nearbyint(261.6260070800781 * -2147483648.0));
}

TEST(ToneTest, WorkedExamplesStartWithTheGivenValues) {
  struct Case {
    const char16_t* name;
    int32_t octave;
    int32_t ms;
    int64_t k;
    std::vector<int32_t> first;
  };
  // The first steps can be checked by hand: for A in octave 1, 26 * sin(2 pi * 440 / 44100) is
  // about 1.63, which rounds to 2.
  const Case cases[] = {
      {u"A", 1, 384, 16934, {0, 2, 3, 5, 6, 8, 10, 11, 12, 14, 15, 17}},
      {u"C", 2, 384, 16934, {0, 2, 4, 6, 8, 9, 11, 13, 15, 16, 18, 19}},
      {u"A", 2, 192, 8467, {0, 3, 6, 10, 12, 15, 18, 20, 22, 23, 25, 26}},
  };
  for (const Case& c : cases) {
    // One frame to start with: the tone's first value lands on it, which is why the count below is
    // 1 + k.
    SampleBuffer buffer(1, 1);
    ASSERT_TRUE(
        appendTone(buffer, {kVolume, kRate, 8}, c.ms, c.name, c.octave));
    ASSERT_EQ(buffer.frameCount(), 1 + c.k);
    const std::vector<int32_t> all = values(buffer);
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.begin() + 12), c.first);
  }
}

// Every value of a tone against the rule computed here; the values swing
// between -a and +a.
TEST(ToneTest, EveryValueFollowsTheSineRule) {
  struct Case {
    const char16_t* name;
    int32_t octave;
    int32_t bits;
    double amplitude;
    double hz;
  };
  // The pitches are already rounded to whole hertz, since the sine is computed from the rounded
  // pitch. Using 2444.596 in the last row would drift away from the expected values.
  const Case cases[] = {
      {u"A", 1, 8, 26, 440},    {u"#B", 3, 8, 26, 1570},
      {u"C", 2, 16, 3277, 523}, {u"G", 4, 16, 3277, 1568},
      {u"#E", 7, 8, 26, 2445},  // 349.228 * 7 = 2444.596
  };
  for (const Case& c : cases) {
    SampleBuffer buffer(1, 1);
    ASSERT_TRUE(
        appendTone(buffer, {kVolume, kRate, c.bits}, 384, c.name, c.octave));
    const std::vector<int32_t> got = values(buffer);
    EXPECT_EQ(got, expectedSine(16934, c.amplitude, c.hz))
        << utf8FromText(c.name) << c.octave;
    // Rounding lets a sample near the crest reach the full amplitude: at 26, anything from 25.5
    // upwards in the exact sine is enough.
    EXPECT_EQ(*std::max_element(got.begin(), got.end()), c.amplitude);
    EXPECT_EQ(*std::min_element(got.begin(), got.end()), -c.amplitude);
  }
}

TEST(ToneTest, SharpEIsF) {
  SampleBuffer sharpE(1, 1);
  SampleBuffer f(1, 1);
  ASSERT_TRUE(appendTone(sharpE, {kVolume, kRate, 8}, 100, u"#E", 2));
  ASSERT_TRUE(appendTone(f, {kVolume, kRate, 8}, 100, u"F", 2));
  // Follows from the table holding the same frequency for both names, so every later step receives
  // equal input.
  EXPECT_EQ(values(sharpE), values(f));
}

TEST(ToneTest, UnknownNameChangesNothing) {
  for (const char16_t* name : {u"X", u",C", u"c", u"", u"4"}) {
    SampleBuffer buffer(1, 1);
    // A marker value: a tone that was accepted would overwrite this frame with 0, so finding 9
    // shows that the lookup failed before anything was written.
    buffer.setValue(0, 0, 9);
    EXPECT_FALSE(appendTone(buffer, {kVolume, kRate, 8}, 384, name, 1));
    EXPECT_EQ(values(buffer), std::vector<int32_t>{9}) << utf8FromText(name);
  }
}

TEST(ToneTest, TonesMeetOnAZeroAndAddKFramesEach) {
  SampleBuffer buffer(1, 1);
  ASSERT_TRUE(appendTone(buffer, {kVolume, kRate, 8}, 5, u"A", 1));
  const int32_t lastOfFirst = buffer.value(0, buffer.lastFrameIndex());
  // Must not be 0 already, or the zero found at frame 220 below would not show that the second
  // tone overwrote the first one's end.
  ASSERT_NE(lastOfFirst, 0);
  ASSERT_TRUE(appendTone(buffer, {kVolume, kRate, 8}, 15, u"C", 2));
  EXPECT_EQ(buffer.frameCount(), 1 + 220 + 662);
  EXPECT_EQ(buffer.value(0, 220), 0);
  EXPECT_EQ(buffer.value(0, 221), 2);  // the second tone's first step

  // 0 frames: the count stays, the last value becomes 0.
  const int64_t frames = buffer.frameCount();
  // Same precaution for the empty tone: the zero checked afterwards has to be its doing.
  ASSERT_NE(buffer.value(0, frames - 1), 0);
  ASSERT_TRUE(appendTone(buffer, {kVolume, kRate, 8}, 0, u"A", 1));
  EXPECT_EQ(buffer.frameCount(), frames);
  EXPECT_EQ(buffer.value(0, frames - 1), 0);
}

// Rests, octave 0, volume 0, an unusual bit depth, a negative length, a
// non-positive rate: the full (or empty) length of zeros. An octave too big
// for 32 bits still gives values inside the amplitude.
TEST(ToneTest, SilentAndOutOfRangeTonesAreDefined) {
  struct Case {
    const char* what;
    const char16_t* name;
    float volume;
    int32_t ms;
    int32_t octave;
    int32_t rate;
    int32_t bits;
    int64_t k;
  };
  const Case silent[] = {
      {"rest", u"-", kVolume, 96, 1, kRate, 8, 4234},
      {"octave 0", u"A", kVolume, 96, 0, kRate, 8, 4234},
      {"volume 0", u"A", 0.0F, 96, 1, kRate, 8, 4234},
      {"12 bits", u"A", kVolume, 96, 1, kRate, 12, 4234},
      {"0 bits", u"A", kVolume, 15, 1, kRate, 0, 662},
      {"negative length", u"A", kVolume, -384, 1, kRate, 8, 0},
      {"rate 0", u"A", kVolume, 384, 1, 0, 8, 0},
      {"negative rate", u"A", kVolume, 384, 1, -44100, 8, 0},
  };
  for (const Case& c : silent) {
    SampleBuffer buffer(1, 1);
    // A non-zero start shows that even a silent tone writes its first value; with k = 0 the result
    // is that single zero.
    buffer.setValue(0, 0, 5);
    ASSERT_TRUE(
        appendTone(buffer, {c.volume, c.rate, c.bits}, c.ms, c.name, c.octave))
        << c.what;
    EXPECT_EQ(values(buffer), std::vector<int32_t>(size_t(c.k + 1), 0))
        << c.what;
  }

  // Negative octaves give a negative pitch, which turns the wave upside down: -3 makes -1570 Hz
  // here.
  for (int32_t octave : {INT32_MAX, INT32_MIN, -3}) {
    SampleBuffer buffer(1, 1);
    ASSERT_TRUE(appendTone(buffer, {kVolume, kRate, 16}, 25, u"#B", octave));
    const std::vector<int32_t> got = values(buffer);
    EXPECT_EQ(got.size(), 1103u);
    // The expected pitch comes from tonePitch() itself, so this compares the sampling at extreme
    // pitches, not the pitch rule, which has its own test.
    EXPECT_EQ(got, expectedSine(1102, 3277, tonePitch(523.2509765625F, octave)))
        << octave;
    for (int32_t value : got) ASSERT_LE(std::abs(value), 3277) << octave;
  }
}

TEST(ToneTest, SaturatedAmplitudeStaysInsideInt32) {
  SampleBuffer buffer(1, 1);
  // The volume clamps to an amplitude of -2147483647. With INT32_MIN instead, the opposite crest
  // would be 2147483648, one more than a sample can hold.
  ASSERT_TRUE(appendTone(
      buffer, {-std::numeric_limits<float>::max(), kRate, 16}, 50, u"A", 1));
  EXPECT_EQ(values(buffer), expectedSine(2205, -2147483647.0, 440));
}

}  // namespace
}  // namespace warblet
