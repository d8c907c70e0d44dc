// The player on RTTTL: by the rule warblet-wav takes, through the same
// conversion, so that it plays exactly the image warblet-wav writes; one
// dark grey line names the tune and counts its approximations, and a text
// that is not RTTTL by the rule shows nothing new.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "front/player.h"
#include "front/wav_command.h"
#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

constexpr int32_t kDarkGrey = 8;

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
  EXPECT_EQ(runWavCommand({"tune", "out.wav"}, devices), kExitSuccess) << bytes;
  return files.files["out.wav"];
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), {}};
}

// Every tune of the corpus, RTTTL or not, and the examples: the player
// plays the very image that warblet-wav writes.
TEST(PlayerRtttlTest, PlaysWhatWarbletWavWrites) {
  std::vector<std::filesystem::path> paths;
  for (const char* folder : {"tests/tunes/recognition", "examples"}) {
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(WARBLET_SOURCE_DIR) / folder)) {
      paths.push_back(entry.path());
    }
  }
  for (const std::string tune :
       {"Beep Song:d=8,o=5,b=160:c,e,g,4c6,p,g,4c6.,32p\n",
        "x::", "\xEF\xBB\xBFx:b=200:\r\n16a,\r\n16b\r\n"}) {
    EXPECT_EQ(play(tune).image, wavImage(tune)) << tune;
  }
  for (const std::filesystem::path& path : paths) {
    const std::string tune = fileBytes(path);
    const Played played = play(tune);
    EXPECT_FALSE(played.image.empty()) << path;
    EXPECT_TRUE(played.image == wavImage(tune)) << path;
  }
}

TEST(PlayerRtttlTest, OneLineNamesTheTuneAndCountsTheApproximations) {
  const Played played = play("Beep:d=8,o=5,b=160:c,4c6.,32c.\n", "beep.rtttl");
  EXPECT_EQ(played.screen,
            "@ https://ferrovane.example\n"
            "\n"
            "Open file \"beep.rtttl\" .. OK\n"
            "Read data .. OK\n"
            "  Read as RTTTL: \"Beep\", 2 approximations (warblet-convert "
            "lists them)\n"
            "  Setting tempo to 160\n"
            "Processing data .. OK\n"
            "Init sound .. OK\n"
            "Playing.. OK\n"
            "  Time: 00:00:01\n"
            "\n"
            "Done\n");
  const ConsoleItem line{
      u"  Read as RTTTL: \"Beep\", 2 approximations (warblet-convert lists "
      u"them)",
      true, kDarkGrey};
  EXPECT_NE(std::find(played.items.begin(), played.items.end(), line),
            played.items.end());

  struct Case {
    const char* tune;
    const char* line;
  };
  const Case cases[] = {
      {"Tin Soldier:d=8,o=5,b=140:c,e", "  Read as RTTTL: \"Tin Soldier\"\n"},
      {"x:b=90,q=1:c",
       "  Read as RTTTL: \"x\", 1 approximation "
       "(warblet-convert lists them)\n"},
      {"d=8,o=6,b=180:e,g", "  Read as RTTTL, without a name\n"},
      {"  Long Song Name That Goes On And On For Ever :b=90:c",
       "  Read as RTTTL: \"Long Song Name That Goes On And On For E\u2026\"\n"},
  };
  for (const Case& c : cases) {
    const std::string screen = play(c.tune).screen;
    const size_t read = screen.find("Read data .. OK\n");
    ASSERT_NE(read, std::string::npos) << c.tune;
    EXPECT_EQ(screen.substr(read + 16, std::string(c.line).size()), c.line)
        << c.tune;
  }
}

// Texts of RTTTL's form that are not RTTTL by the rule: the player shows
// nothing of RTTTL and plays them as it reads them.
TEST(PlayerRtttlTest, TextsThatAreNotRtttlShowNothingNew) {
  struct Case {
    const char* tune;
    const char* tempoLine;
    int64_t frames;
  };
  const Case cases[] = {
      {"TEMPO=120 4C2 8D2 4E2 ::4G2", "  Setting tempo to 120",
       1 + 22050 + 11025 + 22050 + 22050},
      {"4C2:b=1:8D2", "  !File doesn't have tempo setting", 1 + 16934},
      {"TEMPO=120 4C2 ::", "  Setting tempo to 120", 1 + 22050 + 662},
      {"U2 - Pride:Tempo=112:8b, 4b, 8#c1",
       "  !File doesn't have tempo "
       "setting",
       0},
  };
  for (const Case& c : cases) {
    const Played played = play(c.tune);
    EXPECT_EQ(played.screen.find("RTTTL"), std::string::npos) << c.tune;
    EXPECT_EQ(played.screen.find("Warblet's notation"), std::string::npos)
        << c.tune;
    const std::string afterRead =
        played.screen.substr(played.screen.find("Read data .. OK\n") + 16);
    EXPECT_EQ(afterRead.substr(0, afterRead.find('\n')), c.tempoLine) << c.tune;
    if (c.frames > 0) {
      EXPECT_EQ(static_cast<int64_t>(played.image.size()), 44 + c.frames)
          << c.tune;
    }
  }
}

// RTTTL's whole header with a broken body is RTTTL that cannot be read:
// one dark red line says where, and nothing plays, as warblet-wav writes
// nothing for it.
TEST(PlayerRtttlTest, AnRtttlFaultSaysWhereAndPlaysNothing) {
  const std::string tune = "x:d=4,o=5,b=100:c,9e\n";
  const Played played = play(tune, "x.rtttl");
  EXPECT_EQ(played.screen,
            "@ https://ferrovane.example\n"
            "\n"
            "Open file \"x.rtttl\" .. OK\n"
            "Read data .. OK\n"
            "  !Read as RTTTL, but refused: 1:19: '9e': a duration is 1, 2, "
            "4, 8, 16 or 32\n"
            "\n"
            "Done\n");
  EXPECT_TRUE(played.image.empty());
  const ConsoleItem line{
      u"  !Read as RTTTL, but refused: 1:19: '9e': a "
      u"duration is 1, 2, 4, 8, 16 or 32",
      true, 4};
  EXPECT_NE(std::find(played.items.begin(), played.items.end(), line),
            played.items.end());
  FakeFileSystem files;
  files.addFile("tune", tune);
  FakeConsole console;
  FakeRandom random;
  WavCommandDevices devices{console, files, random};
  EXPECT_EQ(runWavCommand({"tune", "out.wav"}, devices), kExitFailure);
  EXPECT_EQ(files.files.count("out.wav"), 0u);
}

// A file of ringtones one a line: the player plays the first and says so;
// warblet-wav writes that one for --tune 1, and refuses the file without a
// pick.
TEST(PlayerRtttlTest, OfACollectionTheFirstIsPlayedAndSaidToBe) {
  const std::string collection =
      "Beep:d=8,o=5,b=160:c,e,g,32c.\n"
      "Two Tones:d=4,o=6,b=120:a,b\n";
  const Played played = play(collection, "ringtones.txt");
  EXPECT_NE(played.screen.find("Read data .. OK\n"
                               "  Read as RTTTL: \"Beep\", the first of 2 "
                               "tunes, 1 approximation (warblet-convert "
                               "lists them)\n"
                               "  Setting tempo to 160\n"),
            std::string::npos)
      << played.screen;
  FakeFileSystem files;
  files.addFile("tune", collection);
  FakeConsole console;
  FakeRandom random;
  WavCommandDevices devices{console, files, random};
  EXPECT_EQ(runWavCommand({"tune", "out.wav"}, devices), kExitFailure);
  EXPECT_EQ(files.files.count("out.wav"), 0u);
  EXPECT_EQ(runWavCommand({"--tune", "1", "tune", "out.wav"}, devices),
            kExitSuccess);
  EXPECT_TRUE(files.files["out.wav"] == played.image);
  EXPECT_FALSE(played.image.empty());
  EXPECT_EQ(runWavCommand({"--tune", "two tones", "tune", "two.wav"}, devices),
            kExitSuccess);
  EXPECT_FALSE(files.files["two.wav"] == played.image);
}

}  // namespace
}  // namespace warblet
