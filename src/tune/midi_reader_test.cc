/*
 * Checks the MIDI to Warblet conversion on files built byte by byte in memory. Small helpers turn
 * events into bytes, midiFile wraps them in header and track chunks, and read converts the result
 * while it collects the reports as text. The tests then compare the tune text, the melody line,
 * the reports in their exact order and, for refused files, the wording of the problem. Each delta
 * time counts from the event before it in the same track, so the order in which events are joined
 * decides when they happen.
 */
#include "tune/midi_reader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tune/midi_writer.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

// Appends one char at a time so that zero bytes stay in the string; a literal turned into a
// std::string would stop at its first zero. Each value keeps its low 8 bits.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text += static_cast<char>(value);
  return text;
}

// Each track gets its End of Track here at delta 0, so it ends at the tick of its last event. The
// chunk's length is written in the low two bytes, so a track's data must stay below 65536 bytes.
// The division is split the same way: 480 ticks a quarter becomes 1 and 224.
std::string midiFile(int format, int division,
                     const std::vector<std::string>& tracks) {
  std::string file =
      "MThd" + bytes({0, 0, 0, 6, 0, format, 0, static_cast<int>(tracks.size()),
                      division >> 8, division & 0xFF});
  for (const std::string& events : tracks) {
    const std::string data = events + bytes({0, 0xFF, 0x2F, 0});
    const size_t n = data.size();
    file +=
        "MTrk" +
        bytes({0, 0, static_cast<int>(n >> 8), static_cast<int>(n & 0xFF)}) +
        data;
  }
  return file;
}

// A delta time of up to 2^14 - 1 ticks as two bytes.
std::string delta(int ticks) {
  return bytes({0x80 | (ticks >> 7), ticks & 0x7F});
}
// The velocity must not be 0, because MIDI takes a Note On with velocity 0 for a Note Off.
// Channels count from 1 here but from 0 in the status byte: channel 10 gives 0x99.
std::string on(int ticks, int key, int channel = 1) {
  return delta(ticks) + bytes({0x90 | (channel - 1), key, 100});
}
std::string off(int ticks, int key, int channel = 1) {
  return delta(ticks) + bytes({0x80 | (channel - 1), key, 64});
}
// The tempo takes three bytes, highest first: 500000 becomes 0x07, 0xA1, 0x20.
std::string tempo(int ticks, int microseconds) {
  return delta(ticks) +
         bytes({0xFF, 0x51, 3, microseconds >> 16, (microseconds >> 8) & 0xFF,
                microseconds & 0xFF});
}

struct Reading {
  ConvertedMidi midi;
  std::vector<std::string> reports;
};

Reading read(const std::string& file, MidiReading options = {}) {
  Reading reading;
  const ApproximationSink sink = [&](const Approximation& approximation) {
    reading.reports.push_back(
        utf8FromText(describeApproximation(approximation)));
  };
  reading.midi = convertMidiToWarblet(file, options, sink);
  // The converter's own count must agree with the reports it delivered; this holds for refused
  // files too, since they also pass through here.
  EXPECT_EQ(reading.midi.tune.approximations,
            static_cast<int64_t>(reading.reports.size()));
  return reading;
}

std::string problemOf(const Reading& reading) {
  EXPECT_FALSE(reading.midi.tune.converted);
  return utf8FromText(describeProblem(reading.midi.tune.problem));
}

TEST(MidiReaderTest, ReadsBackEveryTuneTheWriterWritesExactly) {
  const std::string tune =
      "TEMPO=133\n"
      "1C 2#C 4.D 4#D 8.E 6F 8#F 10G 16#G 32A 1#A 1B 1-\n"
      "4C2 4#C4 4D8 4#D16 4E2 4F4 4#F8 4G16 4#G2 4A4 4#A8 4B16 32- 8B16\n";
  // The tune's tempo is positive, so it is not drawn at random and the result can be compared
  // exactly.
  FakeRandom random;
  const ConvertedTune midi =
      convertWarbletToMidi(textFromAscii(tune), {"t", false}, random, nullptr);
  ASSERT_TRUE(midi.converted);
  const Reading back = read(midi.text);
  ASSERT_TRUE(back.midi.tune.converted);
  // The message is evaluated only when the expectation fails, so reports[0] is not read from an
  // empty list.
  EXPECT_TRUE(back.reports.empty()) << back.reports[0];
  EXPECT_EQ(normaliseTuneText(textFromAscii(back.midi.tune.text)),
            normaliseTuneText(textFromAscii(tune)));
  // 12 notes in the tune's first line and 13 in its second; the two rests are not counted.
  EXPECT_EQ(back.midi.melody,
            "track 1 (t), channel 1: 25 notes, the most outside the drum "
            "channel 10");
}

TEST(MidiReaderTest, TakesTheHighestNoteAndReportsWhatItDrops) {
  // At 96 ticks a quarter (12 a thirty-second): a chord of three, a lower
  // note under a held one, and a legato overlap whose lower note sounds on.
  const std::string file =
      midiFile(0, 96,
               {on(0, 60) + on(0, 64) + on(0, 67) + off(96, 60) + off(0, 64) +
                off(0, 67) + on(0, 72) + on(48, 48) + off(48, 48) + off(0, 72) +
                on(0, 74) + on(84, 71) + off(12, 74) + off(84, 71)});
  const Reading reading = read(file);
  ASSERT_TRUE(reading.midi.tune.converted);
  // The B4 starts at tick 276 under the D5 and is heard from 288, where the D5 ends, to 372. Its
  // 84 ticks are 7 thirty-seconds, which no single length holds, so it becomes 6 + 1: 8.B 32B.
  EXPECT_EQ(reading.midi.tune.text, "TEMPO=120\n4G 4C2 4D2 8.B 32B\n");
  EXPECT_EQ(reading.reports,
            (std::vector<std::string>{
                "track 1:1.1.0: 'G4 E4 C4': wrote 'G4' instead (notes sound "
                "together here: the melody takes the highest and drops the "
                "others while it sounds)",
                "track 1:1.2.48: 'C5 C3': wrote 'C5' instead (notes sound "
                "together here: the melody takes the highest and drops the "
                "others while it sounds)",
                "track 1:1.3.84: 'D5 B4': wrote 'D5' instead (notes sound "
                "together here: the melody takes the highest and drops the "
                "others while it sounds)",
                "track 1:1.4.0: 'B4 for 84 ticks, 437.5 ms': wrote '8.B 32B' "
                "instead (no single Warblet note lasts as long: a run of notes "
                "keeps the length, each starting its tone anew)"}));
}

TEST(MidiReaderTest, EndsSkipsAndRestartsNotesAsASequencerWould) {
  // A Note Off without its note, a Note On of a sounding key, a note that
  // never ends, and pitch bends.
  const std::string file = midiFile(
      0, 96,
      {off(0, 50) + on(0, 60) + on(48, 60) + off(48, 60) + off(0, 60) +
       delta(0) + bytes({0xE0, 0, 0x50}) + delta(0) + bytes({0xE0, 0, 0x40}) +
       on(0, 62) + delta(192) + bytes({0xC0, 1})});
  const Reading reading = read(file);
  ASSERT_TRUE(reading.midi.tune.converted);
  // C4 starts at tick 0 and again at 48, which gives two notes of 4 thirty-seconds. D4 runs from
  // 96 to the track's end at 288, 16 thirty-seconds; the Program Change is there to carry the
  // delta time that puts the end so late.
  EXPECT_EQ(reading.midi.tune.text, "TEMPO=120\n8C 8C 2D\n");
  // Both bends fall on tick 96, but the second one is the centre (0x40 in the high byte) and the
  // report counts only 1. The second Note Off of C4 brings no report either.
  EXPECT_EQ(reading.reports,
            (std::vector<std::string>{
                "track 1:1.1.0: 'D3 Note Off': wrote nothing instead (a Note "
                "Off without its note is skipped)",
                "track 1:1.1.48: 'C4': wrote nothing instead (a Note On of a "
                "key already sounding: it starts again here)",
                "track 1:1.2.0: 'D4': wrote nothing instead (the note has no "
                "Note Off: it stops at the end of its track)",
                "track 1:1.2.0: 'pitch bend': wrote nothing instead "
                "(Warblet's notes keep their keys' pitches: the 1 pitch bend "
                "of the melody's channel from here on are not kept)"}));
}

TEST(MidiReaderTest, ChoosesTheBusiestTrackAndChannelOutsideTheDrums) {
  std::string drums;
  // Eight drum notes against two: track 2 would win if channel 10 took part in the choice.
  for (int i = 0; i < 8; ++i) drums += on(0, 36, 10) + off(24, 36, 10);
  const std::string file =
      midiFile(1, 96,
               {tempo(0, 500000), drums,
                on(0, 72, 3) + off(96, 72, 3) + on(0, 74, 2) + off(96, 74, 2) +
                    on(0, 76, 3) + off(96, 76, 3)});
  const Reading chosen = read(file);
  ASSERT_TRUE(chosen.midi.tune.converted);
  EXPECT_EQ(chosen.midi.melody,
            "track 3, channel 3: 2 notes, the most outside the drum channel "
            "10");
  EXPECT_EQ(chosen.midi.tune.text, "TEMPO=120\n4C2 4- 4E2\n");

  const Reading channel = read(file, {0, 2, false});
  EXPECT_EQ(channel.midi.melody,
            "track 3, channel 2: 1 note, the most of the channel's");
  // The rests stand where channel 3 plays, before and after the D5, so the tune keeps the track's
  // full 288 ticks.
  EXPECT_EQ(channel.midi.tune.text, "TEMPO=120\n4- 4D2 4-\n");
  // Naming channel 10 outright lifts its exclusion.
  const Reading drumsRead = read(file, {2, 10, false});
  EXPECT_EQ(drumsRead.midi.melody, "track 2, channel 10: 8 notes");

  EXPECT_EQ(problemOf(read(file, {2, 0, false})),
            "track 2: no notes outside the drum channel 10 (--channel 10 "
            "reads the drums)");
  EXPECT_EQ(problemOf(read(file, {4, 0, false})),
            "track 4: the file has 3 tracks");
  EXPECT_EQ(problemOf(read(midiFile(1, 96, {tempo(0, 400000), ""}))),
            "every track: no notes outside the drum channel 10 (--channel 10 "
            "reads the drums)");
  EXPECT_EQ(problemOf(read("MThd")),
            "byte 0: expected a MIDI file's header chunk, \"MThd\" and 10 "
            "bytes more");
}

TEST(MidiReaderTest, KeepsRealTimesOnTheFirstTemposGridAndSaysWhatChanged) {
  // 150 a minute (a thirty-second is 50 ms, 12 ticks), then twice as fast
  // from the second quarter on (24 ticks to a thirty-second of the first
  // tempo). A note of 7 ticks snaps to no length, a gap of 2 ticks joins
  // its note, and key 20 sounds 4 octaves higher.
  const std::string file =
      midiFile(0, 96,
               {tempo(0, 400000) + on(0, 72) + off(96, 72) + tempo(0, 200000) +
                on(0, 74) + off(96, 74) + on(0, 76) + off(7, 76) + on(41, 20) +
                off(70, 20) + on(2, 79) + off(48, 79)});
  const Reading reading = read(file);
  ASSERT_TRUE(reading.midi.tune.converted);
  // The D5 lasts 96 ticks at the faster tempo, 200 ms or 4 thirty-seconds: 8D2. The E5 runs from
  // 600 to 614.6 ms, and both ends snap to thirty-second 12, so nothing is left of it. The G#0
  // starts at 700 ms (14), and its end at 845.8 ms snaps to 17, where the G5 starts: 3
  // thirty-seconds, 10#G.
  EXPECT_EQ(reading.midi.tune.text, "TEMPO=150\n4C2 8D2 16- 10#G 16G2\n");
  EXPECT_EQ(reading.reports,
            (std::vector<std::string>{
                "track 1:1.2.0: 'Set Tempo of 200000 microseconds': wrote "
                "nothing instead (Warblet's tune has one tempo, the first: "
                "the notes after this keep their real times on its grid)",
                "track 1:1.3.0: 'E5 for 7 ticks, 14.6 ms': wrote nothing "
                "instead (it lasts less than half a thirty-second: left out)",
                "track 1:1.3.7: 'a gap of 41 ticks, 85.4 ms': wrote '16-' "
                "instead (snapped to the nearest thirty-seconds, it lasts more "
                "than 1 ms longer or shorter)",
                "track 1:1.3.48: 'G#0 for 72 ticks, 150.0 ms': wrote '10#G' "
                "instead (the gap after it, shorter than a thirty-second, "
                "joins it; it lies outside Warblet's notes (C4 to B8): it "
                "moves by octaves into them)"}));
}

TEST(MidiReaderTest, WritesOnlyRtttlsLengthsForRtttlAndRefusesTooLongAMelody) {
  // Notes too short for half a thirty-second leave an empty tune, not a
  // header the player would take for a note.
  EXPECT_EQ(read(midiFile(0, 16480, {on(0, 60) + off(96, 60)})).midi.tune.text,
            "\n");

  // 10 and 5 thirty-seconds at 480 ticks a quarter.
  const std::string file =
      midiFile(0, 480, {on(0, 60) + off(600, 60) + on(0, 62) + off(300, 62)});
  const Reading rtttl = read(file, {0, 0, true});
  // Without the lengths 10 and 5, the runs are 8 + 2 (4C 16C) and 4 + 1 (8D 32D).
  EXPECT_EQ(rtttl.midi.tune.text, "TEMPO=120\n4C 16C 8D 32D\n");
  EXPECT_EQ(read(file).midi.tune.text, "TEMPO=120\n4.C 6D\n");

  // At one tick a quarter, 2^19 quarters are 2^22 thirty-seconds: the
  // longest melody read; a tick more is too long.
  EXPECT_TRUE(
      read(midiFile(0, 1, {on(0, 60) + bytes({0xA0, 0x80, 0x00, 0x80, 60, 0})}))
          .midi.tune.converted);
  // The delta time is spelt out because delta() has only two bytes: 0xA0, 0x80, 0x01 is 32 * 16384
  // + 1 = 524289 ticks of 8 thirty-seconds each. The file has fewer than 50 bytes, so the limit
  // for each byte comes to far less than 2^22 and the fixed one decides.
  const std::string longest =
      midiFile(0, 1, {on(0, 60) + bytes({0xA0, 0x80, 0x01, 0x80, 60, 0})});
  EXPECT_EQ(problemOf(read(longest)),
            "track 1:1.1.0: the melody lasts more than 2^22 thirty-seconds "
            "here, and more than 8 for each byte of the file: longer than "
            "Warblet reads");
}

}  // namespace
}  // namespace warblet
