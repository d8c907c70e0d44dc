// Whole runs of the player on fake devices with tunes made to break it:
// every one ends with "Done", plays exactly the frames its rules give and
// quotes what it rejects exactly as written. Each row is checked against
// values worked out by hand, not by the code under test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "front/player.h"
#include "synth/tone.h"
#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The fake random source draws 125, the low end, for a random tempo.
struct HostileRun : FakePlayerRun {
  void play(const std::string& path) {
    FakePlayerRun::play(path);
    releaseResources(resources);
  }
  // The samples of the image that was played, as signed values.
  std::vector<int> playedSamples() const {
    std::vector<int> samples;
    if (audio.loadedImages.size() != 1) return samples;
    const std::vector<uint8_t>& image = audio.loadedImages[0];
    for (size_t i = 44; i < image.size(); ++i)
      samples.push_back(image[i] - 128);
    return samples;
  }
};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string utf16Le(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

struct HostileTune {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // each a whole line of the screen
  int64_t frames;                  // of the played image; -1: none played
};

// 4C at tempo 156: 384 ms, 16934 frames; at 125: 480 ms, 21168 frames. At
// tempo 1 a whole note lasts 240000 ms, 10584000 frames, so 202 of them fit
// one image of at most 2^31 - 1 bytes and 203 do not.
const HostileTune kHostileTunes[] = {
    {"tempo zero",
     "TEMPO=0 4C2 8D2 1C 8X",
     {"  Setting tempo to 0", "  !Wrong note '8X'", "Playing.. OK",
      "  Time: 00:00:01"},
     1},
    {"just too long for one image",
     "TEMPO=1 " + repeated("1C ", 203),
     {"  Setting tempo to 1", "Processing data .. FAIL",
      "  !Tune too long: its sound would exceed 2 GiB"},
     -1},
    {"largest octave", "4C2147483647", {"Processing data .. OK"}, 16935},
    {"octave 2^32 - 1 wraps to -1",
     "4C4294967295",
     {"Processing data .. OK"},
     16935},
    {"hundred-digit tempo wraps to 1431655765",
     "TEMPO=" + repeated("3", 100) + " 4C",
     {"  Setting tempo to 1431655765", "Processing data .. OK"},
     1},
    {"hundred-digit tempo wraps to -1",
     "TEMPO=" + repeated("9", 100) + " 4C",
     {"  !Bullshit, tempo cannot be < 0", "  Random tempo has been set ...",
      "Processing data .. OK"},
     21169},
    {"hundred-digit denominators and octave",
     repeated("0", 99) + "4C " + repeated("3", 100) + "C " +
         repeated("9", 100) + "C 4C" + repeated("7", 100),
     {"  !Wrong note '" + repeated("9", 100) + "C'"},
     1 + 16934 + 0 + 529 + 16934},
};

TEST(HostileInputTest, EveryHostileTuneEndsWithItsDefinedOutcome) {
  for (const HostileTune& tune : kHostileTunes) {
    HostileRun run;
    run.files.addFile("tune.txt", tune.bytes);
    run.play("tune.txt");
    const std::string screen = run.console.screen();
    for (const std::string& line : tune.lines) {
      EXPECT_THAT(screen, HasSubstr("\n" + line + "\n")) << tune.name;
    }
    EXPECT_THAT(screen, ::testing::EndsWith("\n\nDone\n")) << tune.name;
    if (tune.frames < 0) {
      EXPECT_TRUE(run.audio.calls.empty()) << tune.name;
    } else {
      EXPECT_EQ(run.playedSamples().size(), tune.frames) << tune.name;
    }
  }
}

// The pitch round(261.626 * octave) far above any audible one is still the
// sine of its phase; octave -1 mirrors octave 1.
TEST(HostileInputTest, HugeAndWrappedOctavesGiveTheirExactSamples) {
  HostileRun largest;
  largest.files.addFile("tune.txt", "4C2147483647");
  largest.play("tune.txt");
  const std::vector<int> samples = largest.playedSamples();
  ASSERT_EQ(samples.size(), 16935U);
  const double pitch = std::nearbyint(261.6260070800781 * 2147483647.0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double phase = ((pitch * 6.2831854820251465) * i) / 44100;
    ASSERT_EQ(samples[i], std::nearbyint(26 * std::sin(phase))) << i;
  }

  HostileRun wrapped;
  wrapped.files.addFile("tune.txt", "4C4294967295");
  wrapped.play("tune.txt");
  HostileRun plain;
  plain.files.addFile("tune.txt", "4C");
  plain.play("tune.txt");
  std::vector<int> mirrored = plain.playedSamples();
  for (int& value : mirrored) value = -value;
  EXPECT_EQ(wrapped.playedSamples(), mirrored);
}

// Tokens are quoted exactly as written, lone surrogates and escape sequences
// included; only a terminal shows them in an inert form.
TEST(HostileInputTest, WrongNotesAreQuotedUnitForUnit) {
  const std::u16string esc = u"\x1B[31mC";
  const std::u16string osc = u"\x1B]52;x;SGVsbG8=\x07";  // first name run: X
  const std::u16string tokens[] = {u"\xD800X4", u"4\xDC00Q", u"4" + esc,
                                   u"8" + osc, u"4\u009B2J"};
  std::u16string tune;
  for (const std::u16string& token : tokens) tune += token + u" ";
  HostileRun run;
  run.files.addFile("tune.txt", utf16Le(tune));
  run.play("tune.txt");
  std::vector<Text> quoted;
  for (const ConsoleItem& item : run.console.items) {
    if (item.attribute == 4) quoted.push_back(item.text);
  }
  ASSERT_EQ(quoted.size(), std::size(tokens));
  for (size_t i = 0; i < quoted.size(); ++i) {
    EXPECT_EQ(quoted[i], u"  !Wrong note '" + tokens[i] + u"'") << i;
  }
}

// A file that is gone by the time of the open: the open fails, and nothing
// is created in its place.
class VanishingFileSystem : public FakeFileSystem {
 public:
  DeviceResult<int64_t> fileSize(const NativePath& path) override {
    FakeFileSystem::fileSize(path);
    return int64_t{17};
  }
};

TEST(HostileInputTest, FileGoneBetweenSizeAndOpenFailsAndIsNotCreated) {
  FakePlayerRun run;
  VanishingFileSystem files;
  run.play("dir/gone.txt", files);
  EXPECT_EQ(files.opened, std::vector<std::string>{"dir/gone.txt"});
  EXPECT_TRUE(files.files.empty());
  EXPECT_THAT(run.console.screen(),
              HasSubstr("\nOpen file \"gone.txt\" .. FAIL\n\nDone\n"));
  EXPECT_THAT(run.console.screen(), Not(HasSubstr("Read data")));
}

}  // namespace
}  // namespace warblet
