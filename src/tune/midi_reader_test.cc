#include "tune/midi_reader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tune/midi_writer.h"
#include "tune/smf_file.h"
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
  FakeRandom random;
  const ConvertedTune midi =
      convertWarbletToMidi(textFromAscii(tune), {"t", false}, random, nullptr);
  ASSERT_TRUE(midi.converted);
  const Reading back = read(midi.text);
  ASSERT_TRUE(back.midi.tune.converted);
  EXPECT_TRUE(back.reports.empty()) << back.reports[0];
  EXPECT_EQ(normaliseTuneText(textFromAscii(back.midi.tune.text)),
            normaliseTuneText(textFromAscii(tune)));
  EXPECT_EQ(back.midi.melody,
            "track 1 (t), channel 1: 25 notes, the likeliest tune (its single "
            "notes weighed by their height)");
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
  EXPECT_EQ(reading.midi.tune.text, "TEMPO=120\n8C 8C 2D\n");
  EXPECT_EQ(reading.reports,
            (std::vector<std::string>{
                "track 1:1.1.0: 'D3 Note Off': wrote nothing instead (a Note "
                "Off without its note is skipped)",
                "track 1:1.1.48: 'C4 while it sounds': wrote 'C4 anew' instead "
                "(a Note On of a key already sounding starts the note again "
                "here; it lasts to the later Note Off)",
                "track 1:1.2.0: 'pitch bend': wrote nothing instead "
                "(Warblet's notes keep their keys' pitches: the melody "
                "channel's pitch bends, from here on, are not kept)",
                "track 1:1.2.0: 'D4': wrote nothing instead (the note has no "
                "Note Off: it stops at the end of its track)"}));
}

TEST(MidiReaderTest, ChoosesAmongTheTracksAndChannelsOutsideTheDrums) {
  std::string drums;
  for (int i = 0; i < 8; ++i) drums += on(0, 36, 10) + off(24, 36, 10);
  const std::string file =
      midiFile(1, 96,
               {tempo(0, 500000), drums,
                on(0, 72, 3) + off(96, 72, 3) + on(0, 74, 2) + off(96, 74, 2) +
                    on(0, 76, 3) + off(96, 76, 3)});
  const Reading chosen = read(file);
  ASSERT_TRUE(chosen.midi.tune.converted);
  EXPECT_EQ(chosen.midi.melody,
            "track 3, channel 3: 2 notes, the likeliest tune (its single "
            "notes weighed by their height); next: --track 3 --channel 2 (1 "
            "note)");
  EXPECT_EQ(chosen.midi.tune.text, "TEMPO=120\n4C2 4- 4E2\n");

  const Reading channel = read(file, {0, 2, false});
  EXPECT_EQ(channel.midi.melody,
            "track 3, channel 2: 1 note, the likeliest tune of the channel's "
            "(its single notes weighed by their height)");
  EXPECT_EQ(channel.midi.tune.text, "TEMPO=120\n4- 4D2 4-\n");
  const Reading drumsRead = read(file, {2, 10, false});
  EXPECT_EQ(drumsRead.midi.melody, "track 2, channel 10: 8 notes");

  EXPECT_EQ(problemOf(read(file, {2, 0, false})),
            "track 2: no notes outside the drum channel 10 (--channel 10 "
            "reads the drums)");
  EXPECT_EQ(problemOf(read(file, {4, 0, false})),
            "track 4: the file has 3 tracks");
  EXPECT_EQ(problemOf(read(midiFile(1, 96, {tempo(0, 400000), ""}))),
            "every track: no notes");
  // A conductor track asked for: where the notes are.
  EXPECT_EQ(problemOf(read(file, {1, 0, false})),
            "track 1: no notes; the notes are in track 3");
  EXPECT_EQ(
      problemOf(read(
          midiFile(1, 96, {"", on(0, 60) + off(9, 60), on(0, 60) + off(9, 60)}),
          {1, 0, false})),
      "track 1: no notes; the notes are in tracks 2 and 3");
  EXPECT_EQ(problemOf(read(file, {3, 5, false})),
            "track 3: no notes in channel 5");
  EXPECT_EQ(problemOf(read("MThd")),
            "byte 0: expected a MIDI file's header chunk, \"MThd\" and 10 "
            "bytes more");
}

TEST(MidiReaderTest, KeepsRealTimesOnTheGridOfTheTempoOfMostOfTheTune) {
  // 150 a minute for a quarter (96 ticks), then 300 for the rest (a
  // thirty-second is 25 ms, 12 ticks), which is most of the tune. A note of
  // 3 ticks snaps to no length, a gap of 2 ticks joins its note, and key 20
  // sounds 4 octaves higher.
  const std::string file =
      midiFile(0, 96,
               {tempo(0, 400000) + on(0, 72) + off(96, 72) + tempo(0, 200000) +
                on(0, 74) + off(96, 74) + on(0, 76) + off(3, 76) + on(45, 20) +
                off(70, 20) + on(2, 79) + off(48, 79)});
  const Reading reading = read(file);
  ASSERT_TRUE(reading.midi.tune.converted);
  EXPECT_EQ(reading.midi.tune.text, "TEMPO=300\n2C2 4D2 8- 8.#G 8G2\n");
  EXPECT_EQ(reading.reports,
            (std::vector<std::string>{
                "track 1:1.2.0: 'Set Tempo 150 to 300': wrote nothing instead "
                "(Warblet's tune has one tempo, the one that holds for most of "
                "it (TEMPO=300): the notes from here keep their real times on "
                "its grid)",
                "track 1:1.3.0: 'E5 for 3 ticks, 6.2 ms': wrote nothing "
                "instead (it lasts less than half a thirty-second: left out)",
                "track 1:1.3.3: 'a gap of 45 ticks, 93.8 ms': wrote '8-' "
                "instead (snapped to the nearest thirty-seconds, it lasts more "
                "than 1 ms longer or shorter)",
                "track 1:1.3.48: 'G#0 for 72 ticks, 150.0 ms': wrote '8.#G' "
                "instead (the gap after it, shorter than a thirty-second, "
                "joins it; it lies outside Warblet's notes (C4 to B8): it "
                "moves by octaves into them)"}));
}

TEST(MidiReaderTest, ChoosesTheLineAListenerHums) {
  // Each file has the tune (C5 D5 E5 F5, single notes) in track 2 and
  // something a note count alone would take instead.
  const std::string tune = on(0, 72) + off(96, 72) + on(0, 74) + off(96, 74) +
                           on(0, 76) + off(96, 76) + on(0, 77) + off(96, 77);
  std::string chords;  // six triads, eighteen notes, on channel 2
  for (int i = 0; i < 6; ++i) {
    chords += on(0, 60, 2) + on(0, 64, 2) + on(0, 67, 2) + off(64, 60, 2) +
              off(0, 64, 2) + off(0, 67, 2);
  }
  std::string bass;  // twelve low single notes, on channel 3
  for (int i = 0; i < 12; ++i) bass += on(0, 36, 3) + off(32, 36, 3);
  std::string named;  // four notes a fifth lower than the tune, named
  for (const int key : {65, 67, 69, 70}) named += on(0, key) + off(96, key);
  const std::string melody = bytes({0, 0xFF, 0x03, 6}) + "Melody";
  struct Case {
    std::vector<std::string> tracks;
    const char* melody;
  };
  const Case cases[] = {
      {{"", tune, chords},
       "track 2, channel 1: 4 notes, the likeliest tune (its single notes "
       "weighed by their height); next: --track 3 --channel 2 (18 notes)"},
      {{"", tune, bass},
       "track 2, channel 1: 4 notes, the likeliest tune (its single notes "
       "weighed by their height); next: --track 3 --channel 3 (12 notes)"},
      {{"", tune + chords + bass},
       "track 2, channel 1: 4 notes, the likeliest tune (its single notes "
       "weighed by their height); next: --track 2 --channel 3 (12 notes), "
       "--track 2 --channel 2 (18 notes)"},
      {{"", tune, melody + named},
       "track 3 (Melody), channel 1: 4 notes, the likeliest tune (its single "
       "notes weighed by their height and its name); next: --track 2 "
       "--channel 1 (4 notes)"},
  };
  for (const Case& c : cases) {
    const Reading reading = read(midiFile(1, 96, c.tracks));
    EXPECT_EQ(reading.midi.melody, c.melody);
  }
  EXPECT_EQ(read(midiFile(1, 96, {"", tune, chords})).midi.tune.text,
            "TEMPO=120\n4C2 4D2 4E2 4F2\n");
  // Given a track, its likeliest channel, and the others to pick.
  EXPECT_EQ(
      read(midiFile(0, 96, {tune + chords + bass}), {1, 0, false}).midi.melody,
      "track 1, channel 1: 4 notes, the likeliest tune of the track's "
      "(its single notes weighed by their height); next: --channel 3 "
      "(12 notes), --channel 2 (18 notes)");
}

TEST(MidiReaderTest, TakesTheFirstOfLinesThatWeighTheSame) {
  // The same tune in two tracks, and in two channels of one track: the
  // first is taken and named, the other offered.
  const std::string tune = on(0, 72) + off(96, 72) + on(0, 67) + off(96, 67);
  const std::string other =
      on(0, 72, 2) + off(96, 72, 2) + on(0, 67, 2) + off(96, 67, 2);
  const Reading tracks = read(midiFile(1, 96, {"", tune, tune}));
  EXPECT_EQ(tracks.midi.melody,
            "track 2, channel 1: 2 notes, the likeliest tune (its single notes "
            "weighed by their height); next: --track 3 --channel 1 (2 notes)");
  const Reading channels = read(midiFile(1, 96, {"", other, tune}));
  EXPECT_EQ(channels.midi.melody,
            "track 2, channel 2: 2 notes, the likeliest tune (its single notes "
            "weighed by their height); next: --track 3 --channel 1 (2 notes)");
  const Reading inOneTrack = read(midiFile(0, 96, {other + tune}));
  EXPECT_EQ(inOneTrack.midi.melody,
            "track 1, channel 1: 2 notes, the likeliest tune (its single notes "
            "weighed by their height); next: --track 1 --channel 2 (2 notes)");
  EXPECT_TRUE(tracks.reports.empty());
}

TEST(MidiReaderTest, ReadsTheMelodyPastEveryOtherKindOfMessage) {
  // Between the notes, each kind of channel message of one and of two data
  // bytes, on the melody's channel and on another, with running status.
  const std::string messages =
      delta(0) + bytes({0xA0, 72, 30}) +  // key pressure
      delta(0) + bytes({0xB0, 7, 100}) + delta(0) +
      bytes({10, 64}) +                    // controllers, running
      delta(0) + bytes({0xC0, 5}) +        // program change
      delta(0) + bytes({0xD0, 40}) +       // channel pressure
      delta(0) + bytes({0xD0, 41}) +       // ... again
      delta(0) + bytes({0x50}) +           // ... by running status
      delta(0) + bytes({0xE0, 0, 0x40}) +  // pitch bend, at its centre
      delta(0) + bytes({0xD3, 20}) +       // channel pressure, channel 4
      delta(0) + bytes({0xC3, 9}) + delta(0) + bytes({0xA3, 60, 1}) + delta(0) +
      bytes({0xF0, 1, 0xF7}) +                 // SysEx
      delta(0) + bytes({0xFF, 0x01, 1, 'x'});  // text
  const std::string file =
      midiFile(0, 96,
               {messages + on(0, 72) + messages + off(96, 72) + messages +
                on(0, 74) + delta(48) + bytes({0xD0, 50}) + off(48, 74) +
                messages + on(0, 76) + off(96, 76) + messages});
  const Reading reading = read(file);
  ASSERT_TRUE(reading.midi.tune.converted) << problemOf(reading);
  EXPECT_EQ(reading.midi.tune.text, "TEMPO=120\n4C2 4D2 4E2\n");
  EXPECT_TRUE(reading.reports.empty()) << reading.reports[0];
}

TEST(MidiReaderTest, TakesTheTempoInForceAtTheFirstNote) {
  const std::string scale = on(0, 60) + off(96, 60) + on(0, 62) + off(96, 62);
  struct Case {
    std::string track;
    const char* text;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      // Two tempos before the first note (abc2midi writes 120, then the
      // tune's): the later one.
      {tempo(0, 500000) + tempo(0, 750000) + scale, "TEMPO=80\n4C 4D\n", {}},
      {tempo(0, 500000) + tempo(48, 750000) + scale,
       "TEMPO=80\n10- 4C 4D\n",
       {"track 1:1.1.0: 'a gap of 48 ticks, 250.0 ms': wrote '10-' instead "
        "(snapped to the nearest thirty-seconds, it lasts more than 1 ms "
        "longer or shorter)"}},
      // The same tempo again and again: no change at all.
      {tempo(0, 400000) + on(0, 60) + off(96, 60) + tempo(0, 400000) +
           on(0, 62) + tempo(48, 400000) + off(48, 62) + tempo(0, 400000),
       "TEMPO=150\n4C 4D\n",
       {}},
      // 90 a minute as the microseconds round down: whole to a fraction of
      // a millisecond over the tune.
      {tempo(0, 666666) + scale, "TEMPO=90\n4C 4D\n", {}},
      // 92.308 a minute is no whole tempo.
      {tempo(0, 650000) + scale,
       "TEMPO=92\n4C 4D\n",
       {"track 1:1.1.0: 'Set Tempo of 650000 microseconds': wrote "
        "'TEMPO=92' instead (Warblet's tempo is whole quarter notes a minute, "
        "and this one is 92.307692: at 92 the notes come 4.3 ms later by the "
        "end of the tune)"}},
  };
  for (const Case& c : cases) {
    const Reading reading = read(midiFile(0, 96, {c.track}));
    EXPECT_EQ(reading.midi.tune.text, c.text);
    EXPECT_EQ(reading.reports, c.reports);
  }
  // A plain scale of three minutes at 90 (666666 microseconds) converts
  // under --strict's rule: nothing to report.
  std::string minutes = tempo(0, 666666);
  for (int i = 0; i < 270; ++i)
    minutes += on(0, 60 + i % 12) + off(96, 60 + i % 12);
  const Reading long90 = read(midiFile(0, 96, {minutes}));
  EXPECT_TRUE(long90.reports.empty()) << long90.reports[0];
}

TEST(MidiReaderTest, TakesAFilesRoundingByATickForNoChange) {
  // As abc2midi writes a tune: each note a tick after its beat and a tick
  // short of the next, at 480 ticks a quarter.
  std::string track;
  for (const int key : {64, 67, 69, 71}) {
    track += on(1, key) + off(239 + (key == 67 ? 240 : 0), key);
  }
  const Reading reading = read(midiFile(0, 480, {track}));
  EXPECT_EQ(reading.midi.tune.text, "TEMPO=120\n8E 4G 8A 8B\n");
  EXPECT_TRUE(reading.reports.empty()) << reading.reports[0];
  // Two ticks are a gap of the file's own: told where they join a note.
  const Reading two = read(
      midiFile(0, 480, {on(0, 64) + off(238, 64) + on(2, 67) + off(240, 67)}));
  EXPECT_EQ(two.midi.tune.text, "TEMPO=120\n8E 8G\n");
  ASSERT_EQ(two.reports.size(), 1U);
  EXPECT_NE(two.reports[0].find("the gap after it, shorter than a "
                                "thirty-second, joins it"),
            std::string::npos);
}

TEST(MidiReaderTest, TellsTheReportsInTheOrderOfTheirPlaces) {
  // Whole notes: a chord in bar 1, then notes that no single Warblet note
  // holds; tempo changes of the conductor track fall between them. The
  // tempo of most of the tune is the first.
  std::string melody = on(0, 64) + on(0, 60) + off(384, 64) + off(0, 60);
  melody += on(0, 67) + off(384, 67) + on(0, 69) + off(384, 69);
  melody += on(0, 71) + off(432, 71) + on(0, 72) + off(336, 72);
  const std::string file = midiFile(
      1, 96,
      {tempo(0, 500000) + tempo(1000, 400000) + tempo(200, 500000), melody});
  const Reading reading = read(file);
  std::vector<std::string> places;
  for (const std::string& report : reading.reports) {
    places.push_back(report.substr(0, report.find(": '")));
  }
  EXPECT_EQ(places, (std::vector<std::string>{
                        "track 2:1.1.0", "track 2:3.1.0", "track 1:3.3.40",
                        "track 2:4.1.0", "track 1:4.1.48", "track 2:5.1.48"}));
  EXPECT_NE(reading.reports[2].find("'Set Tempo 120 to 150'"),
            std::string::npos);
}

TEST(MidiReaderTest, KeepsTheRestsAtTheEndOfATune) {
  // Written as MIDI, a tune that ends in rests lasts to their end, and
  // reads back with them.
  FakeRandom random;
  const ConvertedTune midi = convertWarbletToMidi(
      textFromAscii("TEMPO=120 4C 4- 4-"), {"t", false}, random, nullptr);
  ASSERT_TRUE(midi.converted);
  const SmfReading smf = readSmf(midi.text);
  ASSERT_TRUE(smf.read);
  EXPECT_EQ(smf.file.tracks[0].endTick, 3 * 480);  // 1.5 s at 120
  EXPECT_EQ(read(midi.text).midi.tune.text, "TEMPO=120\n4C 2-\n");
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
