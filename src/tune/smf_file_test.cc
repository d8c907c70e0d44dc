/*
 * Builds small MIDI files byte by byte and checks what readSmf() makes of them: a full reading, a
 * refusal at an exact offset, a short file kept as far as it goes, and odd files accepted. bytes()
 * is the base of the helpers; header() and chunk() frame its output, and track() wraps events in a
 * chunk. A header() is 14 bytes and a chunk's id and length are 8, so the first track's events
 * begin at offset 22, from which the offsets expected inside a track are counted.
 */
#include "tune/smf_file.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace warblet {
namespace {

// Takes ints so that values such as 0xFF need no cast at the call; each is cut to its low 8 bits.
// Appending char by char keeps zero bytes, where a string made from a plain literal would end.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text += static_cast<char>(value);
  return text;
}

// The track count and division go high byte first, so 480 becomes 0x01 0xE0; the format fills only
// its low byte and must stay below 256.
std::string header(int format, int tracks, int division) {
  return "MThd" + bytes({0, 0, 0, 6, 0, format, tracks >> 8, tracks & 0xFF,
                         division >> 8, division & 0xFF});
}

// The length is big-endian and taken from `data` itself, so it always fits; cases that need a
// false length write it by hand.
std::string chunk(const std::string& id, const std::string& data) {
  const size_t n = data.size();
  return id +
         bytes({static_cast<int>(n >> 24), static_cast<int>((n >> 16) & 0xFF),
                static_cast<int>((n >> 8) & 0xFF),
                static_cast<int>(n & 0xFF)}) +
         data;
}

std::string track(const std::string& events) { return chunk("MTrk", events); }

// Delta time 0, then the End of Track meta event with its length of 0.
const std::string kEnd = bytes({0, 0xFF, 0x2F, 0});

// `count` notes, each 2^28 - 1 ticks after the one before: eight of them
// sum to 2^31 - 8 ticks, nine past 2^31.
std::string longestDeltas(int count) {
  // The first note carries the status byte and takes 7 bytes; the others rely on running status
  // and take 6. The ninth therefore starts at 22 + 7 + 7 * 6 = 71, the offset the refusal test
  // expects.
  std::string events = bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1});
  for (int i = 1; i < count; ++i) {
    events += bytes({0xFF, 0xFF, 0xFF, 0x7F, 60, 1});
  }
  return events;
}

TEST(SmfFileTest, ReadsTracksTheirNotesTemposAndTimeSignatures) {
  const std::string file =
      header(1, 2, 96) +
      track(bytes({0,    0xFF, 0x51, 3,    0x07, 0xA1, 0x20,           // 500000
                   0,    0xFF, 0x58, 4,    3,    2,    24,   8,        // 3/4
                   0x83, 0x00, 0xFF, 0x51, 3,    0x09, 0x27, 0xC0}) +  // 384
            kEnd) +
      chunk("XFIH", "skipped") +
      track(
          bytes({0, 0xFF, 0x03, 5,   'L',  'e',  'a', 'd', 0x07,  // name
                 0, 0x91, 60,   100, 10,   64,   100,     // running status
                 0, 0x81, 60,   0,   0,    0x91, 64,  0,  // velocity 0: an off
                 0, 0xF0, 2,    1,   0xF7,                // SysEx, skipped
                 0, 0xC1, 5,                              // one data byte
                 5, 0x99, 36,   90}) +
          kEnd);
  // The XFIH chunk between the tracks must not use up one of the two that the header counts.
  const SmfReading reading = readSmf(file);
  ASSERT_TRUE(reading.read) << reading.problem.message;
  const SmfFile& smf = reading.file;
  EXPECT_EQ(smf.format, 1);
  EXPECT_EQ(smf.division, 96);
  ASSERT_EQ(smf.tracks.size(), 2U);
  // The delta 0x83 0x00 is 3 * 128 + 0 = 384, and End of Track adds 0.
  EXPECT_EQ(smf.tracks[0].endTick, 384);
  // The name event holds 5 bytes; the last, 0x07, is not printable and is dropped.
  EXPECT_EQ(smf.tracks[1].name, "Lead");
  EXPECT_EQ(smf.tracks[1].notes[1], 2);
  EXPECT_EQ(smf.tracks[1].notes[9], 1);
  // Only two deltas are not 0: 10 before key 64 and 5 before the note on channel 9.
  EXPECT_EQ(smf.tracks[1].endTick, 15);
  ASSERT_EQ(smf.tempos.size(), 2U);
  EXPECT_EQ(smf.tempos[1].tick, 384);
  EXPECT_EQ(smf.tempos[1].microseconds, 600000);
  ASSERT_EQ(smf.meters.size(), 1U);
  EXPECT_EQ(smf.meters[0].numerator, 3);
  // The file stores the denominator as a power of two: 2 stands for 2^2 = 4.
  EXPECT_EQ(smf.meters[0].denominator, 4);

  // Note Offs and the program change (5) are visited too, so keys 60 and 64 come twice, while the
  // name and SysEx events leave no entry.
  std::vector<int> keys;
  forEachChannelEvent(file, smf.tracks[1], [&](const SmfEvent& event) {
    keys.push_back(event.data1);
  });
  EXPECT_EQ(keys, (std::vector<int>{60, 64, 60, 64, 5, 36}));
}

// Every broken file ends with the offset of its fault and what was
// expected there.
TEST(SmfFileTest, RefusesABrokenFileAtItsFault) {
  struct Case {
    std::string file;
    int64_t offset;
    const char* message;
  };
  const std::string good = header(0, 1, 480);
  // The chunk that claims 9 bytes but holds 4 is still refused, at 22 + 3 = 25: a wrong byte
  // inside the data counts as a fault even where the file also ends early. A length that runs past
  // the end is reported at the length field or the event, not at the end.
  const Case cases[] = {
      {"", 0,
       "expected a MIDI file's header chunk, \"MThd\" and 10 bytes more"},
      {"MThd" + bytes({0, 0, 0, 6, 0, 0}), 0,
       "expected a MIDI file's header chunk, \"MThd\" and 10 bytes more"},
      {"RIFF" + std::string(20, '\0'), 0,
       "expected a MIDI file's header chunk, \"MThd\" and 10 bytes more"},
      {"MThd" + bytes({0, 0, 0, 5, 0, 0, 0, 1, 1, 0xE0}), 4,
       "expected a header length of 6 or more, found 5"},
      {"MThd" + bytes({0, 0, 1, 0, 0, 0, 0, 1, 1, 0xE0}), 4,
       "the header's length, 256 bytes, runs past the end of the file (14 "
       "bytes)"},
      {header(2, 1, 480), 8,
       "format 2 (independent patterns) is not read: expected format 0 or 1"},
      {header(7, 1, 480), 8, "expected format 0 or 1, found 7"},
      {header(1, 0, 480), 10, "expected one track or more, found none"},
      {header(0, 1, 0xE728), 12,
       "SMPTE time (25 frames a second) is not read: expected a division in "
       "ticks a quarter note"},
      {header(0, 1, 0), 12,
       "expected a division of 1 or more ticks a quarter note, found 0"},
      {good + "MTr", 14,
       "expected track 1 of 1 (a chunk of \"MTrk\" and its length), found "
       "the end of the file"},
      {good + "MTrk" + bytes({0, 0, 0, 9, 0, 0x90, 60, 0x90}), 25,
       "expected a data byte (below 0x80), found 0x90"},
      {good + "MThd" + bytes({0, 0, 0, 9, 1}), 18,
       "the chunk's length, 9 bytes, runs past the end of the file; "
       "expected 1 at most"},
      {good + track(bytes({0, 60, 100})), 23,
       "expected a status byte, found 0x3C (running status before any "
       "status byte)"},
      {good + track(bytes({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1})), 22,
       "expected a variable-length quantity of at most 4 bytes"},
      {good + track(bytes({0x81, 0x80})), 24,
       "expected the rest of a variable-length quantity, found the end of "
       "the track"},
      {good + track(longestDeltas(9)), 71,
       "the delta times sum past 2^31 - 1 ticks; expected a shorter "
       "track"},
      {good + track(bytes({0, 0x90, 60})), 25,
       "expected a data byte, found the end of the track"},
      {good + track(bytes({0, 0x90, 60, 0x90})), 25,
       "expected a data byte (below 0x80), found 0x90"},
      {good + track(bytes({0, 0xF4})), 23,
       "expected a MIDI file event, found status 0xF4"},
      {good + track(bytes({0, 0xFF, 0x01, 9, 'a'})), 23,
       "a meta event's 9 bytes run past the end of the track; expected 1 at "
       "most"},
      {good + track(bytes({0, 0xF0, 0x81, 0x00, 1})), 23,
       "a SysEx event's 128 bytes run past the end of the track; expected 1 "
       "at most"},
      {good + track(bytes({0})), 23,
       "expected an event after the delta time, found the end of the track"},
  };
  for (const Case& c : cases) {
    const SmfReading reading = readSmf(c.file);
    EXPECT_FALSE(reading.read) << c.message;
    EXPECT_EQ(reading.problem.offset, c.offset) << c.message;
    EXPECT_EQ(reading.problem.message, c.message);
  }
}

TEST(SmfFileTest, ReadsAFileThatEndsEarlyAsFarAsItIsWhole) {
  // A track of a note and its Note Off 96 ticks later, then End of Track.
  const std::string events =
      bytes({0, 0x90, 60, 100, 0x60, 0x80, 60, 64}) + kEnd;
  // Each track's events take 8 + 4 = 12 bytes, so cutting n bytes (12 at most) from the end
  // shortens only the second track and leaves it n bytes missing.
  const std::string whole = header(1, 2, 96) + track(events) + track(events);
  struct Case {
    std::string file;
    int32_t track;  // the last one read
    int64_t missingBytes;
    int64_t endTick;
  };
  // In the cut inside the Note Off, its delta 0x60 is still read, so endTick is 96 though the
  // event is lost; cut before that delta, endTick stays 0. When only whole tracks are lacking,
  // missingBytes is 0.
  const Case cases[] = {
      // The final byte, End of Track's length, is missing.
      {whole.substr(0, whole.size() - 1), 2, 1, 96},
      // The last track claims 10 bytes more than the file holds.
      {whole.substr(0, whole.size() - 12 - 4) +
           bytes({0, 0, 0, static_cast<int>(events.size() + 10)}) + events,
       2, 10, 96},
      // The file ends inside the Note Off, after its delta time.
      {whole.substr(0, whole.size() - 6), 2, 6, 96},
      // ... and after the Note On.
      {whole.substr(0, whole.size() - 8), 2, 8, 0},
      // The header counts four tracks, and the file holds two.
      {header(1, 4, 96) + track(events) + track(events), 2, 0, 96},
      // ... and the first 3 bytes of a third.
      {header(1, 4, 96) + track(events) + track(events) + "MTr", 2, 0, 96},
  };
  for (const Case& c : cases) {
    const SmfReading reading = readSmf(c.file);
    ASSERT_TRUE(reading.read) << reading.problem.message;
    const SmfFile& file = reading.file;
    // Asserted, not just expected, because tracks[1] is read below.
    ASSERT_EQ(file.tracks.size(), 2U);
    EXPECT_TRUE(file.shortEnd.ended);
    EXPECT_EQ(file.shortEnd.offset, static_cast<int64_t>(c.file.size()));
    EXPECT_EQ(file.shortEnd.track, c.track);
    EXPECT_EQ(file.shortEnd.missingBytes, c.missingBytes);
    EXPECT_EQ(file.tracks[1].endTick, c.endTick);
    EXPECT_EQ(file.tracks[1].notes[0], 1);
    // The range must stop at the bytes that exist, even where the chunk claims 10 more, since
    // forEachChannelEvent() walks up to it.
    EXPECT_LE(file.tracks[1].eventsEnd, c.file.size());
  }
  EXPECT_FALSE(readSmf(whole).file.shortEnd.ended);
}

TEST(SmfFileTest, TakesOddButReadableFilesAsTheyAre) {
  // No End of Track, a track count below the chunks, extra header bytes,
  // running status across a meta event, a tempo too short to read.
  const std::string file =
      "MThd" + bytes({0, 0, 0, 8, 0, 1, 0, 1, 0, 96, 9, 9}) +
      track(bytes({0, 0x90, 60, 1, 0, 0xFF, 0x51, 2, 1, 2, 5, 60, 0})) +
      track("not read");
  const SmfReading reading = readSmf(file);
  ASSERT_TRUE(reading.read) << reading.problem.message;
  ASSERT_EQ(reading.file.tracks.size(), 1U);
  // The last event, 5 60 0, has no status byte of its own; tick 5 is reached only if 0x90 still
  // holds after the meta event.
  EXPECT_EQ(reading.file.tracks[0].endTick, 5);
  EXPECT_TRUE(reading.file.tempos.empty());
  EXPECT_TRUE(looksLikeSmf(file));
  // Eight deltas sum to 2^31 - 8, just within the limit of 2^31 - 1 that nine exceed.
  EXPECT_TRUE(readSmf(header(0, 1, 1) + track(longestDeltas(8))).read);
  EXPECT_FALSE(looksLikeSmf("MTh"));
}

}  // namespace
}  // namespace warblet
