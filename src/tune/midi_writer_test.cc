/*
 * Converts short tunes to MIDI and compares the bytes and reports with values worked out by hand.
 * write() runs the converter with scripted random numbers and gathers each approximation as UTF-8
 * text; trackOf() cuts off the chunk headers, and what is left is matched against trackStart()
 * followed by the note events. The one-letter track name gives the track start a fixed size, so a
 * test can also look at the start or the events alone. Refused tunes are checked by their problem
 * text.
 */
#include "tune/midi_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tune/midi_keys.h"

namespace warblet {
namespace {

struct Writing {
  ConvertedTune file;
  std::vector<std::string> reports;
};

// The sink is called while the converter runs, and the check after it holds the returned count to
// the number of calls, for refused tunes too. `random` scripts the fake source, so a test picks
// the tempo that gets drawn.
Writing write(const std::string& warblet, bool pitchBend = false,
              std::vector<int32_t> random = {}) {
  Writing writing;
  FakeRandom source;
  source.values = std::move(random);
  const ApproximationSink sink = [&](const Approximation& approximation) {
    writing.reports.push_back(
        utf8FromText(describeApproximation(approximation)));
  };
  writing.file = convertWarbletToMidi(textFromUtf8(warblet), {"t", pitchBend},
                                      source, sink);
  EXPECT_EQ(writing.file.approximations,
            static_cast<int64_t>(writing.reports.size()));
  return writing;
}

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text += static_cast<char>(value);
  return text;
}

// The header chunk of type 0, one track, 480 ticks a quarter note; and the
// events every track starts with: the name "t", the tempo and the program.
std::string fileStart() {
  return bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0});
}
// The events at tick 0: the name, the tempo, the time signature (4/4
// unless said) and the program.
constexpr size_t kTrackStartBytes = 23;
// The name takes 5 bytes, the tempo 7, the time signature 8 and the program 3: the 23 of
// kTrackStartBytes, which must change with this list. The tempo is three bytes, highest first:
// 500000 is 07 A1 20. The 2 after the beats is a power of two, so the beat is a quarter note.
std::string trackStart(int microseconds, int beats = 4) {
  return bytes({0,
                0xFF,
                0x03,
                1,
                't',
                0,
                0xFF,
                0x51,
                3,
                (microseconds >> 16) & 0xFF,
                (microseconds >> 8) & 0xFF,
                microseconds & 0xFF,
                0,
                0xFF,
                0x58,
                4,
                beats,
                2,
                24,
                8,
                0,
                0xC0,
                kMidiProgram});
}

std::string trackOf(const std::string& file) {
  EXPECT_GE(file.size(), 22U);
  std::string track = file.substr(22);
  // The 22 bytes are the 14 of the header chunk, the track chunk's four-byte tag and its
  // big-endian length. Going through uint8_t keeps a length byte above 127 from being
  // sign-extended.
  const uint32_t length = static_cast<uint8_t>(file[18]) << 24 |
                          static_cast<uint8_t>(file[19]) << 16 |
                          static_cast<uint8_t>(file[20]) << 8 |
                          static_cast<uint8_t>(file[21]);
  EXPECT_EQ(length, track.size());
  return track;
}

TEST(MidiWriterTest, WritesNotesRestsAndTheTrackEndAtTheirExactTicks) {
  const Writing writing = write("TEMPO=120\n4C2 16- 8.#E3\n1- 8- 32B16");
  ASSERT_TRUE(writing.file.converted);
  EXPECT_EQ(writing.file.text.substr(0, 18).substr(0, 14), fileStart());
  EXPECT_EQ(writing.reports,
            std::vector<std::string>{
                "2:9: '8.#E3': wrote 'C6 for 360 ticks' instead (it sounds "
                "at 1048 Hz, 2.5 cents above C6, the nearest MIDI key)"});
  // Delta times are in base 128, highest digit first, with the top bit set on every byte but the
  // last: 480 is 3 * 128 + 96, so 83 60. The two rests before the last note merge into one delta
  // of 2160, 16 * 128 + 112, whose first byte 90 is thus no Note On.
  EXPECT_EQ(
      trackOf(writing.file.text),
      trackStart(500000) +
          bytes({0, 0x90, 72, 100, 0x83, 0x60, 0x80, 72, 64,     // 480
                 0x78, 0x90, 84, 100, 0x82, 0x68, 0x80, 84, 64,  // 120, 360
                 // a whole and an eighth rest, then 1920 + 240 ticks
                 0x90, 0x70, 0x90, 119, 100, 60, 0x80, 119, 64, 0, 0xFF, 0x2F,
                 0}));
}

TEST(MidiWriterTest, SaysWhatMidiCannotAndLeavesOutWhatLastsNoTime) {
  struct Case {
    const char* tune;
    const char* report;  // "" for none
  };
  // The octave multiplies the frequency, so 16 moves C up four octaves onto a key, while 3 and 5
  // land between keys; 4294967295 wraps to -1. Tempo 1 needs 60000000 microseconds and tempo 2
  // still 30000000, but three bytes hold 16777215, so the factor is 4. Tempo 7745 rounds to 7747
  // microseconds, which read back as 7745; 9999 gives 6001, which read back as 9998.
  const Case cases[] = {
      {"4C 4#B 4#E2 4C16", ""},
      {"4C3",
       "1:1: '4C3': wrote 'G5 for 480 ticks' instead (it sounds at 785 "
       "Hz, 2.2 cents above G5, the nearest MIDI key)"},
      {"4C5",
       "1:1: '4C5': wrote 'E6 for 480 ticks' instead (it sounds at "
       "1308 Hz, 13.9 cents below E6, the nearest MIDI key)"},
      {"4C0",
       "1:1: '4C0': wrote 'a rest of 480 ticks' instead (octave 0 is "
       "silent)"},
      {"4X",
       "1:1: '4X': wrote 'a rest of 15 ticks' instead (not a Warblet "
       "note: the player rests a quarter of a thirty-second there)"},
      {"64A",
       "1:1: '64A': wrote nothing instead (its length number is above "
       "32, so it lasts no time)"},
      {"4A4294967295",
       "1:1: '4A4294967295': wrote 'A4 for 480 ticks' instead (a negative "
       "octave plays its pitch with the wave upside down)"},
      {"TEMPO=1 4C",
       "1:1: 'TEMPO=1': wrote 'tempo 4 (15000000 microseconds a quarter "
       "note)' instead (MIDI's slowest tempo is about 3.6 quarter notes a "
       "minute: the notes are written 4 times as long at 4 times the tempo, "
       "the same sound)"},
      {"TEMPO=7745 4C", ""},
      {"TEMPO=9999 4C",
       "1:1: 'TEMPO=9999': wrote 'tempo 9998 (6001 microseconds a quarter "
       "note)' instead (MIDI's tempo is whole microseconds a quarter note: "
       "6001 of them read back as tempo 9998)"},
  };
  for (const Case& c : cases) {
    const Writing writing = write(c.tune);
    EXPECT_TRUE(writing.file.converted) << c.tune;
    const std::vector<std::string> expected =
        *c.report ? std::vector<std::string>{c.report}
                  : std::vector<std::string>{};
    EXPECT_EQ(writing.reports, expected) << c.tune;
  }
}

TEST(MidiWriterTest, ScalesTheSlowestTemposAndWritesTheRandomOneDrawn) {
  // Tempo 3 needs 20000000 microseconds, too many for three bytes. At tempo 6 the quarter note
  // grows from 480 to 960 ticks, 7 * 128 + 64, so 87 40.
  const Writing slow = write("TEMPO=3 4C");
  ASSERT_TRUE(slow.file.converted);
  // 10000000 microseconds at twice the tempo, and the note twice as long.
  EXPECT_EQ(trackOf(slow.file.text).substr(0, kTrackStartBytes),
            trackStart(10000000));
  EXPECT_EQ(trackOf(slow.file.text).substr(kTrackStartBytes, 9),
            bytes({0, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 64}));

  const Writing drawn = write("TEMPO=-5 4C", false, {200});
  ASSERT_TRUE(drawn.file.converted);
  EXPECT_EQ(trackOf(drawn.file.text).substr(0, kTrackStartBytes),
            trackStart(300000));
  EXPECT_EQ(drawn.reports,
            std::vector<std::string>{
                "1:1: 'TEMPO=-5': wrote 'tempo 200 (300000 microseconds a "
                "quarter note)' instead (a negative tempo plays at a random "
                "tempo from 125 to 240; this one was drawn)"});
}

TEST(MidiWriterTest, BendsTheNotesBetweenKeysAndBendsBack) {
  const Writing writing = write("TEMPO=120 4C3 4C", true);
  ASSERT_TRUE(writing.file.converted);
  EXPECT_TRUE(writing.reports.empty());
  // 785 Hz is 2.2 cents above G5: 8192 + 2.2 / 200 * 8192 = 8283.
  const std::string range =
      bytes({0, 0xB0, 0x65, 0, 0, 0xB0, 0x64, 0,    0, 0xB0, 0x06, 2,
             0, 0xB0, 0x26, 0, 0, 0xB0, 0x65, 0x7F, 0, 0xB0, 0x64, 0x7F});
  // The range is registered parameter 0; selecting 7F 7F afterwards keeps later data entry from
  // changing it. A bend is sent low seven bits first: 8283 is 64 * 128 + 91, so 5B 40. The 00 40
  // before the second note is the centre, 8192, without which that note would keep the first one's
  // bend.
  EXPECT_EQ(
      trackOf(writing.file.text),
      trackStart(500000) + range +
          bytes({0,    0xE0, 8283 & 0x7F, 8283 >> 7, 0,    0x90, 79,   100,
                 0x83, 0x60, 0x80,        79,        64,   0,    0xE0, 0,
                 0x40, 0,    0x90,        60,        100,  0x83, 0x60, 0x80,
                 60,   64,   0,           0xFF,      0x2F, 0}));
}

TEST(MidiWriterTest, BendsAKeyAboveMidisRangeUpWhereTheRangeReaches) {
  // 14080 Hz (A at multiplier 32) is 200 cents above G9, the highest key:
  // the highest bend, 8191 steps up, is within a fortieth of a cent of it.
  // 300 cents above is out of reach, reported as without the bend.
  const Writing writing = write("TEMPO=120 4A32 4#A32", true);
  ASSERT_TRUE(writing.file.converted);
  EXPECT_EQ(writing.reports,
            std::vector<std::string>{
                "1:16: '4#A32': wrote 'G9 for 480 ticks' instead (it sounds at "
                "14917 Hz, 300.0 cents above G9, the nearest MIDI key)"});
  const std::string track = trackOf(writing.file.text);
  // Searching for the bend and the Note On as one run of bytes shows that they share a tick, with
  // the bend first.
  EXPECT_NE(track.find(bytes({0, 0xE0, 0x7F, 0x7F, 0, 0x90, 127, 100})),
            std::string::npos);
}

TEST(MidiWriterTest, WritesTheTimeSignatureTheLengthsSuggest) {
  struct Case {
    const char* tune;
    int beats;
  };
  // In quarter notes the first tune is 2 1 2 1, which fills two bars of three exactly; in 4/4 its
  // second half note would start at 3 and cross the bar line at 4.
  const Case cases[] = {
      {"TEMPO=120 2C 4D 2E 4F", 3},  // two bars of 3/4
      {"TEMPO=120 2C 4D", 4},        // one: too little to tell
      {"TEMPO=120 1C 2D 4E 4F", 4},  // 3/4 and 4/4 alike: 4/4
      {"TEMPO=120 4C 8D", 4},
  };
  for (const Case& c : cases) {
    const Writing writing = write(c.tune);
    ASSERT_TRUE(writing.file.converted);
    EXPECT_EQ(trackOf(writing.file.text).substr(0, kTrackStartBytes),
              trackStart(500000, c.beats))
        << c.tune;
  }
}

TEST(MidiWriterTest, SaysWhereThePlayerPlaysAThirtySecondForNoTime) {
  // Above tempo 7500 a thirty-second is 0 ms in the player; MIDI plays its
  // 60 ticks. A sixteenth is still 1 ms.
  const Writing writing = write("TEMPO=9000 32C 32- 16D");
  ASSERT_TRUE(writing.file.converted);
  EXPECT_EQ(
      writing.reports,
      (std::vector<std::string>{
          "1:12: '32C': wrote 'C4 for 60 ticks' instead (at tempo 9000 "
          "the player plays it for 0 ms, and MIDI for its 60 ticks)",
          "1:16: '32-': wrote 'a rest of 60 ticks' instead (at tempo 9000 "
          "the player plays it for 0 ms, and MIDI for its 60 ticks)"}));
}

TEST(MidiWriterTest, RefusesATempoOfZeroAndATuneTooLongForItsTicks) {
  const Writing zero = write("TEMPO=0 4C");
  EXPECT_FALSE(zero.file.converted);
  EXPECT_EQ(utf8FromText(describeProblem(zero.file.problem)),
            "1:1: 'TEMPO=0': a tempo of 0 gives every note no time at all, "
            "which MIDI cannot say");

  // 2^31 - 1 ticks hold 1118481 whole notes and some; the next one is over.
  std::string tune;
  for (int i = 0; i < 1118481; ++i) tune += "1- ";
  // 1118481 * 1920 is 2147483520, which leaves 127 ticks: a thirty-second of 60 fits, a whole note
  // of 1920 does not. Each rest takes three characters, so the refused token stands at column 3 *
  // 1118481 + 1 = 3355444.
  EXPECT_TRUE(write(tune + "32C").file.converted);
  const Writing tooLong = write(tune + "1C");
  EXPECT_FALSE(tooLong.file.converted);
  EXPECT_EQ(utf8FromText(describeProblem(tooLong.file.problem)),
            "1:3355444: '1C': the tune lasts more than 2^31 - 1 ticks here, "
            "longer than this MIDI file can say");
}

TEST(MidiWriterTest, CarriesARestLongerThanADeltaTimeOnEmptyTextEvents) {
  // 139811 whole rests are 268437120 ticks, 1665 more than a delta time
  // holds.
  std::string tune = "TEMPO=120 ";
  for (int i = 0; i < 139811; ++i) tune += "1- ";
  const Writing writing = write(tune + "4C");
  ASSERT_TRUE(writing.file.converted);
  const std::string track = trackOf(writing.file.text);
  // A delta time must stand before an event, so the longest one, FF FF FF 7F, is followed by FF 01
  // 00, a text event of length 0. The remaining 1665 is 13 * 128 + 1, so 8D 01, and leads to the
  // Note On.
  EXPECT_EQ(track.substr(kTrackStartBytes),
            bytes({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00,  // 2^28 - 1
                   0x8D, 0x01, 0x90, 60,   100,               // 1665
                   0x83, 0x60, 0x80, 60,   64,   0,    0xFF, 0x2F, 0}));
}

}  // namespace
}  // namespace warblet
