// The reading that the three programs share: what it finds in a tune's
// bytes as each program asks, and what it reads of a file.
#include "tune/tune_reading.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tune/rtttl_reader.h"

namespace warblet {
namespace {

// One track of one note, a quarter C4.
const std::string kMidiFile =
    std::string("MThd\0\0\0\6\0\0\0\1\1\xe0", 14) +
    std::string("MTrk\0\0\0\x0d\0\x90\x3c\x40\x83\x60\x80\x3c\x40", 17) +
    std::string("\0\xff\x2f\0", 4);

struct Reading {
  TuneFound found;
  std::vector<Approximation> approximations;
};

Reading readBytes(const std::string& bytes, const TuneReading& reading,
                  TuneReadingWays ways) {
  Reading result;
  ways.approximations = [&](const Approximation& approximation) {
    result.approximations.push_back(approximation);
  };
  TuneBytes tune = tuneBytesOf(bytes, reading, ways.forPlaying);
  result.found = readTune(tune, reading, ways);
  return result;
}

TuneReading from(TuneNotation notation) {
  TuneReading reading;
  reading.from = notation;
  return reading;
}

// The notation found, as the form shows it or as --from says, the same
// whether the text is played or converted; a text of RTTTL's form read as
// Warblet's notation says why.
TEST(TuneReadingTest, FindsTheNotationByTheFormOrAsAsked) {
  struct Case {
    const char* what;
    std::string bytes;
    TuneNotation asked;
    TuneNotation found;
    bool refused;
    bool whyWarblet;
  };
  const Case cases[] = {
      {"Warblet's notation", "TEMPO=120 4C2 8D2", TuneNotation::kByForm,
       TuneNotation::kWarblet, false, false},
      {"RTTTL", "song:d=4,o=5,b=100:c,e", TuneNotation::kByForm,
       TuneNotation::kRtttl, false, false},
      {"RTTTL with a fault in its notes", "song:d=4,o=5,b=100:c,e,9x",
       TuneNotation::kByForm, TuneNotation::kRtttl, true, false},
      {"RTTTL's form with Warblet's tempo", "Name:Tempo=112:4C2, 8D2",
       TuneNotation::kByForm, TuneNotation::kWarblet, false, true},
      {"a MIDI file", kMidiFile, TuneNotation::kByForm, TuneNotation::kMidi,
       false, false},
      {"RTTTL asked for as Warblet's", "song:d=4,o=5,b=100:c,e",
       TuneNotation::kWarblet, TuneNotation::kWarblet, false, false},
      {"a MIDI file asked for as Warblet's", kMidiFile, TuneNotation::kWarblet,
       TuneNotation::kWarblet, false, false},
      {"Warblet's notation asked for as RTTTL", "4C2", TuneNotation::kRtttl,
       TuneNotation::kRtttl, true, false},
      {"a text asked for as MIDI", "TEMPO=120 4C2", TuneNotation::kMidi,
       TuneNotation::kMidi, true, false},
  };
  for (const Case& c : cases) {
    for (const bool forPlaying : {true, false}) {
      TuneReadingWays ways;
      ways.forPlaying = forPlaying;
      const TuneFound found = readBytes(c.bytes, from(c.asked), ways).found;
      EXPECT_EQ(found.notation, c.found) << c.what;
      EXPECT_EQ(found.refused(), c.refused) << c.what;
      EXPECT_EQ(found.whyWarblet.has_value(), c.whyWarblet) << c.what;
    }
  }
}

// Played, a tune gives the normalised Warblet text its conversion makes;
// converted, its decoded text (for the places of what the next step says)
// and the conversion's own ASCII text.
TEST(TuneReadingTest, GivesTheTextToPlayOrTheTextsToConvert) {
  const std::string rtttl = "song:d=4,o=5,b=100:\r\nc,e";
  TuneReadingWays played;
  played.forPlaying = true;
  const TuneFound toPlay = readBytes(rtttl, {}, played).found;
  EXPECT_EQ(toPlay.text, u"TEMPO=100 4C2 4E2");
  EXPECT_EQ(toPlay.rtttlName, u"song");

  const TuneFound toConvert = readBytes(rtttl, {}, {}).found;
  EXPECT_EQ(toConvert.source, textFromUtf8(rtttl));
  EXPECT_EQ(toConvert.converted.text, "TEMPO=100\n4C2 4E2\n");

  const std::string warblet = "TEMPO=120\r\n 4C2\t8D2 ";
  EXPECT_EQ(readBytes(warblet, {}, played).found.text, u"TEMPO=120 4C2 8D2");
  EXPECT_EQ(readBytes(warblet, {}, {}).found.source, textFromUtf8(warblet));
}

// A collection of RTTTL tunes, one a line: the player takes the first, a
// tool the one --tune names (or none), and what the reading reports of
// a later line names that line of the file.
TEST(TuneReadingTest, ReadsOneTuneOfACollectionAtItsPlaceInTheFile) {
  const std::string collection =
      "song:d=4,o=5,b=100:c,e\nother:d=4,o=5,b=100:4c.,e\n";
  TuneReadingWays player;
  player.firstOfCollection = true;
  player.forPlaying = true;
  const Reading first = readBytes(collection, {}, player);
  ASSERT_EQ(first.found.chosen, size_t{0});
  EXPECT_EQ(first.found.text, u"TEMPO=100 4C2 4E2");
  EXPECT_EQ(first.found.collection.size(), 2U);

  const Reading none = readBytes(collection, {}, {});
  EXPECT_TRUE(none.found.refused());
  EXPECT_FALSE(none.found.problem);
  EXPECT_TRUE(none.approximations.empty());

  TuneReading second;
  second.tune = "2";
  const Reading picked = readBytes(collection, second, {});
  ASSERT_EQ(picked.found.chosen, size_t{1});
  EXPECT_EQ(picked.found.rtttlName, u"other");
  ASSERT_EQ(picked.approximations.size(), 1U);
  EXPECT_EQ(picked.approximations[0].position.line, 2);
  EXPECT_EQ(picked.approximations[0].position.column, 21);
  EXPECT_EQ(picked.found.converted.approximations, 1);

  TuneReading missing;
  missing.tune = "third";
  EXPECT_TRUE(readBytes(collection, missing, player).found.refused());

  // --check: every tune, each reported at its own line.
  TuneReadingWays every;
  every.everyTuneOfCollection = true;
  const Reading all =
      readBytes("a:d=4,o=5,b=100:4c.,e\nb:d=4,o=5,b=100:4c.,e\n", {}, every);
  ASSERT_EQ(all.approximations.size(), 2U);
  EXPECT_EQ(all.approximations[0].position.line, 1);
  EXPECT_EQ(all.approximations[1].position.line, 2);
}

// A program that tells no approximation gets their count all the same, and
// the reading that decided the notation is the conversion.
TEST(TuneReadingTest, CountsTheApproximationsItDoesNotTell) {
  const std::string rtttl = "song:d=4,o=5,b=100:4c.,2e.,e";
  TuneReadingWays counted;
  counted.forPlaying = true;
  TuneBytes tune = tuneBytesOf(rtttl, {}, true);
  const TuneFound found = readTune(tune, {}, counted);
  EXPECT_EQ(found.converted.approximations, 2);
  const Reading told = readBytes(rtttl, {}, counted);
  EXPECT_EQ(told.approximations.size(), 2U);
  EXPECT_EQ(told.found.text, found.text);
}

// The melody of a MIDI file is told as soon as it is chosen, and is kept.
TEST(TuneReadingTest, TellsTheMelodyOfAMidiFile) {
  std::vector<std::string> told;
  TuneReadingWays ways;
  ways.forPlaying = true;
  ways.melodyChosen = [&](const std::string& melody) {
    told.push_back(melody);
  };
  TuneBytes tune = tuneBytesOf(kMidiFile, {}, true);
  const TuneFound found = readTune(tune, {}, ways);
  EXPECT_EQ(found.notation, TuneNotation::kMidi);
  EXPECT_FALSE(found.refused());
  ASSERT_EQ(told.size(), 1U);
  EXPECT_EQ(found.melody, told[0]);
  EXPECT_FALSE(found.text.empty());
}

// A file: a text is read to its end as the player loads it, a MIDI file
// whole; a read that fails says whether it came once the text was read.
TEST(TuneReadingTest, ReadsAFileAndTellsWhereItsReadFailed) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t errorAt;  // SIZE_MAX: none
    bool textRead;
    bool failed;
    bool midi;
  };
  const std::string midiFile = kMidiFile + std::string(4000, '\0');
  const Case cases[] = {
      {"a text", "TEMPO=120 4C2", SIZE_MAX, true, false, false},
      {"a text whose read fails", "TEMPO=120 4C2", 4, false, true, false},
      {"a MIDI file", midiFile, SIZE_MAX, true, false, true},
      {"a MIDI file whose rest fails", midiFile, 2000, true, true, true},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.addFile("t", c.bytes);
    if (c.errorAt != SIZE_MAX) files.readErrorAt["t"] = c.errorAt;
    DeviceResult<std::unique_ptr<TuneFile>> file =
        files.openForReading(NativePath("t"));
    ASSERT_TRUE(file.ok()) << c.what;
    const TuneFileRead read = readTuneFile(**file, {}, true);
    EXPECT_EQ(read.textRead, c.textRead) << c.what;
    EXPECT_EQ(!read.failure.ok(), c.failed) << c.what;
    EXPECT_EQ(read.tune.midi, c.midi) << c.what;
    if (c.textRead) {
      EXPECT_EQ(read.tune.text.size, static_cast<int64_t>(c.bytes.size()))
          << c.what;
    }
    if (c.midi && !c.failed) {
      EXPECT_EQ(read.tune.bytes, c.bytes) << c.what;
    }
    if (!c.failed && !c.midi) {
      EXPECT_EQ(read.tune.loaded, std::optional<Text>(textFromUtf8(c.bytes)))
          << c.what;
    }
  }
}

}  // namespace
}  // namespace warblet
