// The player on MIDI files, plain or wrapped in RIFF: by the rule and the
// conversion warblet-wav takes, so that it plays exactly the image
// warblet-wav writes; one dark grey line says it was read as MIDI, which
// track and channel, and how many approximations there were.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "front/player.h"
#include "front/wav_command.h"
#include "tests/fakes/fakes.h"
#include "tune/midi_writer.h"

namespace warblet {
namespace {

constexpr int32_t kDarkGrey = 8;
constexpr int32_t kDarkRed = 4;

struct Played {
  std::string screen;
  std::vector<ConsoleItem> items;
  std::string image;  // empty when nothing was played
};

Played play(const std::string& bytes, const std::string& path = "tune") {
  FakePlayerRun run;
  run.files.addFile(path, bytes);
  run.play(path);
  Played played{run.console.screen(), run.console.items, ""};
  if (!run.audio.loadedImages.empty()) {
    const std::vector<uint8_t>& image = run.audio.loadedImages[0];
    played.image.assign(image.begin(), image.end());
  }
  return played;
}

std::string wavImage(const std::string& bytes) {
  FakeFileSystem files;
  files.addFile("tune", bytes);
  FakeConsole console;
  FakeRandom random;
  WavCommandDevices devices{console, files, random};
  EXPECT_EQ(runWavCommand({"tune", "out.wav"}, devices), kExitSuccess);
  return files.files["out.wav"];
}

std::string midiOf(const std::string& warblet) {
  FakeRandom random;
  const ConvertedTune midi = convertWarbletToMidi(
      textFromUtf8(warblet), {"Tune", false}, random, nullptr);
  EXPECT_TRUE(midi.converted) << warblet;
  return midi.text;
}

std::string littleEndian32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

std::string chunk(const std::string& id, const std::string& body) {
  return id + littleEndian32(static_cast<uint32_t>(body.size())) + body +
         (body.size() % 2 == 1 ? std::string(1, '\0') : "");
}

// RIFF MIDI as Windows writes it, with a chunk of its own before the data.
std::string rmidOf(const std::string& smf) {
  const std::string body = "RMID" +
                           chunk("LIST", "INFOINAM" + littleEndian32(5) +
                                             "Tune" + std::string(2, '\0')) +
                           chunk("data", smf);
  return "RIFF" + littleEndian32(static_cast<uint32_t>(body.size())) + body;
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), {}};
}

// The examples as MIDI files, in both forms: the player plays the very
// image that warblet-wav writes, and RIFF MIDI sounds as its data does.
TEST(PlayerMidiTest, PlaysWhatWarbletWavWrites) {
  int played = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(WARBLET_SOURCE_DIR) / "examples")) {
    const std::string smf = midiOf(fileBytes(entry.path()));
    const Played plain = play(smf);
    EXPECT_FALSE(plain.image.empty()) << entry.path();
    EXPECT_TRUE(plain.image == wavImage(smf)) << entry.path();
    const std::string rmid = rmidOf(smf);
    EXPECT_TRUE(play(rmid).image == plain.image) << entry.path();
    EXPECT_TRUE(wavImage(rmid) == plain.image) << entry.path();
    ++played;
  }
  EXPECT_GE(played, 3);
}

TEST(PlayerMidiTest, OneLineSaysWhichMelodyAndCountsTheApproximations) {
  // A note of 3 thirty-seconds at tempo 100 is reported by the reading.
  const std::string smf = midiOf("TEMPO=100\n4C 8E 4G");
  for (const std::string& bytes : {smf, rmidOf(smf)}) {
    const Played played = play(bytes, "song.mid");
    const std::string screen = played.screen;
    const size_t line = screen.find("  Read as MIDI: ");
    ASSERT_NE(line, std::string::npos) << screen;
    EXPECT_EQ(screen.substr(0, line),
              "@ https://ferrovane.example\n"
              "\n"
              "Open file \"song.mid\" .. OK\n"
              "Read data .. OK\n");
    const std::string shown =
        screen.substr(line, screen.find('\n', line) - line);
    EXPECT_EQ(
        shown.rfind("  Read as MIDI: track 1 (Tune), channel 1: 3 notes", 0),
        0u)
        << shown;
    EXPECT_EQ(screen.substr(screen.find('\n', line) + 1, 83),
              "  Setting tempo to 100\n"
              "Processing data .. OK\n"
              "Init sound .. OK\n"
              "Playing.. OK\n"
              "  Time: ");
    bool grey = false;
    for (const ConsoleItem& item : played.items) {
      if (utf8FromText(item.text) == shown) grey = item.attribute == kDarkGrey;
    }
    EXPECT_TRUE(grey) << shown;
    EXPECT_EQ(shown.find("approximation"), std::string::npos) << shown;
  }
}

TEST(PlayerMidiTest, ApproximationsAreCountedOnTheLine) {
  // A chord: the note below the top one is dropped, and reported.
  std::string smf = midiOf("TEMPO=120\n4C 4E");
  // The same file by hand, with two keys at once: 60 and 64 over 480 ticks.
  const std::string events = std::string(
      "\x00\x90\x3c\x40\x00\x40\x40\x83\x60\x80\x3c\x00\x00\x40"
      "\x00\x00\xff\x2f\x00",
      19);
  smf = std::string("MThd\0\0\0\6\0\0\0\1\1\xe0", 14) + "MTrk" +
        std::string("\0\0\0", 3) + static_cast<char>(events.size()) + events;
  const Played played = play(smf, "chord.mid");
  EXPECT_NE(
      played.screen.find(", 1 approximation (warblet-convert lists them)\n"),
      std::string::npos)
      << played.screen;
  EXPECT_TRUE(played.image == wavImage(smf));
}

// A file that is refused plays nothing: one dark red line says why, at its
// byte in the whole file (in RIFF MIDI, past the RIFF chunks).
TEST(PlayerMidiTest, ARefusedFileSaysWhyAndPlaysNothing) {
  const std::string smf = midiOf("TEMPO=120\n4C 8E 4G");
  // The first event's status byte (after the header's 14 bytes, the
  // track's 8 and the delta time) made a data byte, with no status before.
  ASSERT_EQ(smf.substr(14, 4), "MTrk");
  std::string broken = smf;
  broken[23] = 0x3C;
  const std::string rmid = rmidOf(broken);
  const size_t data = rmid.find("MThd");
  struct Case {
    std::string bytes;
    std::string line;
  };
  const std::vector<Case> cases = {
      {broken, "  !Read as MIDI, but refused: byte 23: "},
      {rmid, "  !Read as MIDI, but refused: byte " + std::to_string(data + 23) +
                 ": "},
      {"RIFF" + littleEndian32(8) + "RMIDLIST" + littleEndian32(0),
       "  !Read as MIDI, but refused: byte 12: a RIFF MIDI file without its "
       "\"data\" chunk, which holds the MIDI file"},
  };
  for (const Case& c : cases) {
    const Played played = play(c.bytes, "bad.mid");
    EXPECT_TRUE(played.image.empty());
    const size_t at = played.screen.find(c.line);
    EXPECT_NE(at, std::string::npos) << played.screen;
    EXPECT_NE(played.screen.find("Read data .. OK\n  !Read as MIDI"),
              std::string::npos)
        << played.screen;
    EXPECT_TRUE(played.screen.ends_with(
        "Read data .. OK\n" + c.line +
        played.screen.substr(at + c.line.size(), played.screen.find('\n', at) -
                                                     at - c.line.size()) +
        "\n\nDone\n"))
        << played.screen;
    bool red = false;
    for (const ConsoleItem& item : played.items) {
      red = red || (utf8FromText(item.text).rfind(c.line, 0) == 0 &&
                    item.attribute == kDarkRed);
    }
    EXPECT_TRUE(red) << c.line;
  }
}

}  // namespace
}  // namespace warblet
