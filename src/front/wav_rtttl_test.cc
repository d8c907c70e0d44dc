// warblet-wav on RTTTL tunes: the image is warblet-wav's own for the tune's
// conversion to Warblet's notation, and Warblet tunes are read as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "front/convert_command.h"
#include "front/wav_command.h"
#include "tests/fakes/fakes.h"
#include "tests/support/tool_runs.h"
#include "tune/rtttl_reader.h"

namespace warblet {
namespace {

// The image warblet-wav writes for a tune file holding `bytes`.
std::string imageOf(const std::string& bytes,
                    const ToolArguments& options = {}) {
  FakeFileSystem files;
  files.addFile("tune", bytes);
  ToolArguments arguments = options;
  arguments.insert(arguments.end(), {"tune", "out.wav"});
  EXPECT_EQ(runWavTool(arguments, files).exitCode, kExitSuccess) << bytes;
  return files.files["out.wav"];
}

std::string warbletTextOf(const std::string& rtttl, int32_t octaveOffset = 0) {
  const ConvertedTune converted =
      convertRtttlToWarblet(textFromUtf8(rtttl), octaveOffset, nullptr);
  EXPECT_TRUE(converted.converted) << rtttl;
  return converted.text;
}

TEST(WavRtttlTest, AnRtttlTuneSoundsAsItsConversion) {
  const char* tunes[] = {
      "Beep Song:d=8,o=5,b=160:c,e,g,4c6,p,g,4c6.,32p\n",
      "d=4,o=6,b=63:8e,8e,p,2g.,32c#.,h",
      "x::",
      ("\xEF\xBB\xBF"  // a byte-order mark, then the tune
       "x:b=200:\r\n16a,\r\n16b\r\n"),
  };
  for (const char* tune : tunes) {
    EXPECT_TRUE(imageOf(tune) == imageOf(warbletTextOf(tune))) << tune;
  }
  const std::string utf16(
      "\xFF\xFE"
      "x\0:\0:\0"
      "e\0",
      10);
  EXPECT_TRUE(imageOf(utf16) == imageOf("TEMPO=63\n4E4\n"));
  EXPECT_TRUE(imageOf("x:d=4,o=5,b=90:a,a6", {"--octave-offset", "-1"}) ==
              imageOf(warbletTextOf("x:d=4,o=5,b=90:a,a6", -1)));
}

TEST(WavRtttlTest, SaysItReadRtttlAndShowsEveryApproximation) {
  FakeFileSystem files;
  files.addFile("beep.rtttl", "Beep:d=8,o=5,b=160:c,4c6.\n");
  const ToolOutcome run = runWavTool({"beep.rtttl", "beep.wav"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(run.messages,
            "Read data .. OK\n"
            "  Read as RTTTL: \"Beep\"\n"
            "  beep.rtttl:1:22: '4c6.': wrote '4C4 8C4' instead (a dotted "
            "quarter lasts 12 thirty-seconds, which no Warblet note does: two "
            "notes keep the length, and the second starts its tone anew)\n"
            "  Setting tempo to 160\n"
            "Processing data .. OK\n"
            "Writing \"beep.wav\" .. OK\n");
}

// A reason that repeats is told three times in full, then counted on one
// line with its places.
TEST(WavRtttlTest, RepeatedApproximationsAreSummarised) {
  FakeFileSystem files;
  files.addFile("dots.rtttl", "x:d=4,o=5,b=100:e.,f.,g.,a.,b.\n");
  const ToolOutcome run = runWavTool({"dots.rtttl", "out.wav"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  const std::string why =
      " instead (a dotted quarter lasts 12 thirty-seconds, which no Warblet "
      "note does: two notes keep the length, and the second starts its tone "
      "anew)\n";
  EXPECT_EQ(run.messages,
            "Read data .. OK\n"
            "  Read as RTTTL: \"x\"\n"
            "  dots.rtttl:1:17: 'e.': wrote '4E2 8E2'" +
                why + "  dots.rtttl:1:20: 'f.': wrote '4F2 8F2'" + why +
                "  dots.rtttl:1:23: 'g.': wrote '4G2 8G2'" + why +
                "  dots.rtttl: and 2 more like the one at 1:23: 1:26, 1:29\n"
                "  Setting tempo to 100\n"
                "Processing data .. OK\n"
                "Writing \"out.wav\" .. OK\n");
}

TEST(WavRtttlTest, AnUnconvertibleRtttlTuneWritesNothing) {
  FakeFileSystem files;
  files.addFile("bad.rtttl", "x:d=4:e,\n9e");
  files.addFile("out.wav", "old");
  const ToolOutcome run =
      runWavTool({"--from", "rtttl", "bad.rtttl", "out.wav"}, files);
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.messages,
            "Read data .. OK\n"
            "  Read as RTTTL: \"x\"\n"
            "warblet-wav: bad.rtttl:2:1: '9e': a duration is 1, 2, 4, 8, 16 "
            "or 32\n");
  EXPECT_EQ(files.files["out.wav"], "old");
}

TEST(WavRtttlTest, FromChoosesTheReading) {
  const std::string rtttl = "x:d=8,o=5,b=100:c,d";
  // As Warblet's notation, the RTTTL text is one wrong note, as before.
  EXPECT_TRUE(imageOf(rtttl, {"--from", "warblet"}) == imageOf("4X"));
  EXPECT_TRUE(imageOf(rtttl) == imageOf(warbletTextOf(rtttl)));
  // A tune without RTTTL's form, forced to be RTTTL.
  EXPECT_TRUE(imageOf("b=100:c", {"--from", "RTTTL"}) ==
              imageOf("TEMPO=100\n4C4\n"));
  FakeFileSystem files;
  files.addFile("plain.txt", "4C2 8D2");
  const ToolOutcome run =
      runWavTool({"--from", "rtttl", "plain.txt", "-"}, files);
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_NE(run.messages.find("warblet-wav: plain.txt:1:1: not RTTTL"),
            std::string::npos);
  EXPECT_TRUE(files.standardOutput.empty());
}

// Warblet tunes that hold colons, equals signs and commas are no RTTTL and
// sound as before: the same image as with --from warblet.
TEST(WavRtttlTest, WarbletTunesAreReadAsBefore) {
  const char* tunes[] = {
      "TEMPO=120\r\n4C2 8D2\r\n",
      "TEMPO=120 4C2: 8D2",
      "4C2, 8D2, 16-",
      "TEMPO=$78 4C:2 8D=2",
      "a:b",
      "name\nx:d=4:e",
      "4C 8D x:d=abc:e",
  };
  for (const char* tune : tunes) {
    EXPECT_TRUE(imageOf(tune) == imageOf(tune, {"--from", "warblet"})) << tune;
  }
}

std::string corpusFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), {}};
}

// The kept corpus of real-looking tunes: an RTTTL tune sounds as its
// conversion, and a Warblet tune (published as "Name:Tempo=112:8b, 4b,
// ...", say) exactly as the player reads it, however it reads as RTTTL.
TEST(WavRtttlTest, TheCorpusSoundsAsTheRuleReadsIt) {
  const std::filesystem::path folder =
      std::filesystem::path(WARBLET_SOURCE_DIR) / "tests/tunes/recognition";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string tune = corpusFile(entry.path());
    if (entry.path().extension() == ".rtttl") {
      EXPECT_TRUE(imageOf(tune) == imageOf(warbletTextOf(tune)))
          << entry.path();
    } else {
      EXPECT_TRUE(imageOf(tune) == imageOf(tune, {"--from", "warblet"}))
          << entry.path();
    }
  }
}

// Texts of RTTTL's form that the player plays: the length of their sound
// is the player's, and a published tune that RTTTL cannot read is written,
// saying once why it is not RTTTL.
TEST(WavRtttlTest, TextsOfRtttlsFormSoundAsThePlayerReadsThem) {
  struct Case {
    const char* tune;
    int64_t frames;  // the player's: 1 + each note's
  };
  const Case cases[] = {
      // 500 + 250 + 500 + 500 ms at 120.
      {"TEMPO=120 4C2 8D2 4E2 ::4G2", 1 + 22050 + 11025 + 22050 + 22050},
      {"4C2:b=1:8D2", 1 + 16934},  // one quarter at 156
      // 500 ms, then the rest of a wrong note: 15 ms.
      {"TEMPO=120 4C2 ::", 1 + 22050 + 662},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int64_t>(imageOf(c.tune).size()), 44 + c.frames)
        << c.tune;
  }
  FakeFileSystem files;
  files.addFile("pride.txt", "U2 - Pride:Tempo=112:8b, 4b, 4b, 8#c1, 4e2");
  const ToolOutcome run = runWavTool({"pride.txt", "out.wav"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(run.messages.substr(0, run.messages.find("  !File")),
            "Read data .. OK\n"
            "  read as Warblet's notation: pride.txt:1:34: '8#c1': not an "
            "RTTTL note: a note is [duration]letter[#][.][octave][.], the "
            "letter a to g, h or p\n");
  // --from rtttl still reads it as RTTTL, and fails.
  const ToolOutcome forced =
      runWavTool({"--from", "rtttl", "pride.txt", "forced.wav"}, files);
  EXPECT_EQ(forced.exitCode, kExitFailure);
  EXPECT_NE(forced.messages.find("warblet-wav: pride.txt:1:34: '8#c1'"),
            std::string::npos);
  EXPECT_EQ(files.files.count("forced.wav"), 0U);
  // And a text the player reads cleanly is RTTTL when asked: 30 s at b=1.
  EXPECT_TRUE(imageOf("4C2:b=1:8D2", {"--from", "rtttl"}) ==
              imageOf("TEMPO=1\n8D\n"));
}

TEST(WavRtttlTest, WrongReadingOptionsAreUsageErrors) {
  for (const ToolArguments& arguments :
       {ToolArguments{"--from", "abc", "t", "o"},
        ToolArguments{"t", "o", "--from"},
        ToolArguments{"--octave-offset", "9", "t", "o"}}) {
    FakeFileSystem files;
    EXPECT_EQ(runWavTool(arguments, files).exitCode, kExitUsage);
  }
}

// A MIDI file, known by its header, sounds as warblet-convert's text of it,
// from a file and from standard input alike (whose bytes past the first NUL
// are read too); a broken one is refused with its byte offset.
TEST(WavRtttlTest, AMidiFileSoundsAsItsConversion) {
  FakeFileSystem files;
  files.addFile("tune.txt", "TEMPO=140\n4E2 4.E2 8D2 2D2 16- 1C16\n");
  ASSERT_EQ(
      runConvertTool({"--to", "midi", "tune.txt", "tune.mid"}, files).exitCode,
      kExitSuccess);
  ASSERT_EQ(runConvertTool({"tune.mid", "back.txt"}, files).exitCode,
            kExitSuccess);
  EXPECT_EQ(files.files["back.txt"], "TEMPO=140\n4E2 4.E2 8D2 2D2 16- 1C16\n");
  const std::string midi = files.files["tune.mid"];
  EXPECT_TRUE(imageOf(midi) == imageOf(files.files["tune.txt"]));

  FakeFileSystem piped;
  piped.standardInput = midi;
  EXPECT_EQ(runWavTool({"-", "out.wav"}, piped).exitCode, kExitSuccess);
  EXPECT_TRUE(piped.files["out.wav"] == imageOf(midi));

  FakeFileSystem broken;
  std::string faulty = midi;
  faulty[23] = '\xF4';  // the first event's status
  broken.addFile("broken.mid", faulty);
  const ToolOutcome refused = runWavTool({"broken.mid", "out.wav"}, broken);
  EXPECT_EQ(refused.exitCode, kExitFailure);
  EXPECT_NE(refused.messages.find("warblet-wav: broken.mid:byte 23: expected "
                                  "a MIDI file event, found status 0xF4"),
            std::string::npos)
      << refused.messages;
  EXPECT_EQ(broken.files.count("out.wav"), 0U);

  // A file that ends early sounds as far as it is whole.
  FakeFileSystem cut;
  cut.addFile("cut.mid", midi.substr(0, midi.size() - 1));
  const ToolOutcome sounded = runWavTool({"cut.mid", "out.wav"}, cut);
  EXPECT_EQ(sounded.exitCode, kExitSuccess);
  EXPECT_NE(sounded.messages.find("the file ends 1 byte before the end of "
                                  "track 1"),
            std::string::npos)
      << sounded.messages;
  EXPECT_TRUE(cut.files["out.wav"] == imageOf(midi));
}

}  // namespace
}  // namespace warblet
