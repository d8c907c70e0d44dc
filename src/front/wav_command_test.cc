#include "front/wav_command.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "front/player.h"
#include "platform/platform.h"
#include "synth/wav_image.h"
#include "tests/fakes/fakes.h"
#include "tests/support/tool_runs.h"
#include "tune/midi_writer.h"
#include "tune/render_notes.h"

namespace warblet {
namespace {

// At tempo 120 a quarter lasts 0.5 s and an eighth 0.25 s, so the notes take 22050 and 11025
// frames at 44100 Hz. Tests that expect the line "Setting tempo to 120" depend on this header.
const char kOverviewTune[] = "TEMPO=120\r\n4C2 8D2\r\n";

// The image the player hands to its audio output for the same tune file.
std::string imageThePlayerPlays(const std::string& tuneBytes,
                                std::vector<int32_t> randomValues = {}) {
  // The player runs whole, on its own fakes, and the image is taken from what its audio output was
  // given. Any number of loaded images other than one gives an empty string, so a caller should
  // check for that before comparing: an empty result means that there is no reference.
  FakePlayerRun run;
  run.files.addFile("tune.txt", tuneBytes);
  run.random.values = std::move(randomValues);
  run.play("tune.txt");
  const std::vector<std::vector<uint8_t>>& played = run.audio.loadedImages;
  if (played.size() != 1) return "";
  return std::string(played[0].begin(), played[0].end());
}

TEST(WavCommandTest, WritesTheTwoNoteTune) {
  FakeFileSystem files;
  files.addFile("tune.txt", kOverviewTune);
  const ToolOutcome run = runWavTool({"tune.txt", "out.wav"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(run.messages,
            "Read data .. OK\n"
            "  Setting tempo to 120\n"
            "Processing data .. OK\n"
            "Writing \"out.wav\" .. OK\n");
  ASSERT_EQ(files.files.count("out.wav"), 1u);
  const std::string& image = files.files["out.wav"];
  ASSERT_EQ(image.size(), 33120u);
  EXPECT_EQ(image.substr(0, 4), "RIFF");
  EXPECT_EQ(image.substr(40, 4), std::string("\x34\x81\x00\x00", 4));  // 33076
  EXPECT_EQ(image.substr(44, 4), "\x80\x82\x84\x86");
  EXPECT_TRUE(files.standardOutput.empty());
}

// Whatever the tune, the command writes the player's image, to a file or to
// standard output.
TEST(WavCommandTest, WritesExactlyWhatThePlayerPlays) {
  struct Case {
    const char* what;
    std::string tune;
    std::vector<int32_t> random;
  };
  const Case cases[] = {
      {"two notes", kOverviewTune, {}},
      {"no header", "4A 8X 16-", {}},
      {"random tempo", "TEMPO=-5 4C 8#D2 4.E3", {200}},
      {"tempo 0", "TEMPO=abc 4C 8D", {}},
      {"header alone", "TEMPO=90", {}},
      // 30 s: written in many pieces, on several threads.
      {"long", "TEMPO=60 1A 1B2 1C3 4- 1D 1E 1F4 8X", {}},
      {"utf-16",
       std::string("\xFF\xFE"
                   "4\0C\0 \0"
                   "8\0D\0",
                   12),
       {}},
      {"utf-8 with its mark", "\xEF\xBB\xBFTEMPO=140 4C2 8\xC3\xA9", {}},
      {"single-byte", "4C \xE9\x80 8D\r\n", {}},
  };
  for (const Case& c : cases) {
    const std::string played = imageThePlayerPlays(c.tune, c.random);
    ASSERT_FALSE(played.empty()) << c.what;

    FakeFileSystem toFile;
    toFile.addFile("tune.txt", c.tune);
    FakeRandom random;
    random.values = c.random;
    EXPECT_EQ(runWavTool({"tune.txt", "out.wav"}, toFile, random).exitCode,
              kExitSuccess)
        << c.what;
    EXPECT_EQ(toFile.files["out.wav"], played) << c.what;

    FakeFileSystem toStandardOutput;
    toStandardOutput.addFile("tune.txt", c.tune);
    FakeRandom again;
    again.values = c.random;
    EXPECT_EQ(runWavTool({"tune.txt", "-"}, toStandardOutput, again).exitCode,
              kExitSuccess)
        << c.what;
    EXPECT_EQ(toStandardOutput.standardOutput, played) << c.what;
    EXPECT_EQ(toStandardOutput.files.size(), 1u) << c.what;

    // The same bytes through standard input, to a file and to standard
    // output: no file is asked about or opened.
    for (const char* out : {"out.wav", "-"}) {
      FakeFileSystem fromInput;
      fromInput.standardInput = c.tune;
      FakeRandom drawn;
      drawn.values = c.random;
      EXPECT_EQ(runWavTool({"-", out}, fromInput, drawn).exitCode, kExitSuccess)
          << c.what << " to " << out;
      EXPECT_EQ(std::string(out) == "-" ? fromInput.standardOutput
                                        : fromInput.files["out.wav"],
                played)
          << c.what << " to " << out;
      EXPECT_TRUE(fromInput.sized.empty() && fromInput.opened.empty() &&
                  fromInput.openedForReading.empty())
          << c.what;
    }
  }
}

// Standard input that cannot be read, or holds nothing, is no tune: the same
// failure as an unreadable or empty file, and nothing is written.
std::string replacedAll(std::string text, const std::string& from,
                        const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A tune file is read in pieces, keeping only the plan of its tones, and
// standard input whole: both say and write the same, whatever the text (a
// token, a join or the header cut between pieces, wrong notes held back
// until their stage, a tune too long, a random tempo drawn once), and a text
// that may be RTTTL or MIDI is read again whole.
TEST(WavCommandTest, AFileReadInPiecesSaysAndWritesWhatStandardInputDoes) {
  std::string many = "TEMPO=200\r\n";
  std::string wrongAcross = "TEMPO = 300 ";
  for (int i = 0; i < 40000; ++i) {
    many += i % 997 == 0 ? "4Y2 " : i % 3 == 0 ? "16#C3\t" : "32A2  ";
    wrongAcross += i % 4001 == 0 ? "=x" : "64E ";
  }
  std::string tooLong = "TEMPO=1 8Q";
  for (int i = 0; i < 300; ++i) tooLong += " 1A";
  std::string colonFarIn = "TEMPO=-9 ";
  for (int i = 0; i < 30000; ++i) colonFarIn += "4C ";
  colonFarIn += "8:D2";
  FakeRandom noRandom;
  const std::string midi = convertWarbletToMidi(u"TEMPO=120 4C2 8D2 4-",
                                                {"t", false}, noRandom, nullptr)
                               .text;
  struct Case {
    const char* what;
    std::string tune;
    std::vector<int32_t> random;
  };
  const Case cases[] = {
      {"many notes", many, {}},
      {"joins and wrong notes across pieces", wrongAcross, {}},
      {"one field", "TEMPO=120", {}},
      {"one note", "  \t4C2\r\n", {}},
      {"blanks alone", " \r\n ", {}},
      {"header and blanks", "tempo=$7F \r\n", {}},
      {"random tempo", "TEMPO=-5 4C 8X2 4.E3", {211}},
      {"too long, with wrong notes", tooLong, {}},
      {"a colon: a wrong note", "TEMPO=-9 4C2 8:D2", {150}},
      {"a colon past the first pieces", colonFarIn, {150}},
      {"RTTTL", "Tune:d=4,o=5,b=100:c,8e,g6", {}},
      {"MIDI", midi, {}},
      {"a NUL ends it", std::string("4C 8D\0 4E", 9), {}},
  };
  for (const Case& c : cases) {
    FakeFileSystem fromFile;
    fromFile.addFile("tune.txt", c.tune);
    FakeRandom random;
    random.values = c.random;
    const ToolOutcome file = runWavTool({"tune.txt", "-"}, fromFile, random);

    FakeFileSystem fromInput;
    fromInput.standardInput = c.tune;
    FakeRandom drawn;
    drawn.values = c.random;
    const ToolOutcome input = runWavTool({"-", "-"}, fromInput, drawn);

    EXPECT_EQ(file.exitCode, input.exitCode) << c.what;
    // The tune's name as each run gives it.
    EXPECT_EQ(
        replacedAll(file.messages, "\"tune.txt\"", "tune.txt"),
        replacedAll(replacedAll(input.messages, "standard input", "tune.txt"),
                    "-:", "tune.txt:"))
        << c.what;
    EXPECT_EQ(fromFile.standardOutput, fromInput.standardOutput) << c.what;
    EXPECT_EQ(random.requests, drawn.requests) << c.what;
  }
}

TEST(WavCommandTest, StandardInputThatHoldsNoTuneWritesNothing) {
  const std::pair<bool, std::string> cases[] = {
      {true, "warblet-wav: cannot read standard input: Input/output error\n"},
      {false, "warblet-wav: cannot read standard input: it is empty\n"},
  };
  for (const auto& [fails, messages] : cases) {
    for (const char* out : {"out.wav", "-"}) {
      FakeFileSystem files;
      files.standardInputFails = fails;
      const ToolOutcome run = runWavTool({"-", out}, files);
      EXPECT_EQ(run.exitCode, kExitFailure) << messages;
      EXPECT_EQ(run.messages, messages);
      EXPECT_TRUE(files.files.empty() && files.standardOutput.empty());
    }
  }
}

TEST(WavCommandTest, ShowsTheRandomTempoAndTheWrongNotes) {
  FakeFileSystem files;
  files.addFile("tune.txt", "TEMPO=-1 4A 8x\x1b 16-");
  FakeRandom random;
  random.values = {183};
  const ToolOutcome run = runWavTool({"tune.txt", "-"}, files, random);
  EXPECT_EQ(run.exitCode, kExitSuccess);
  EXPECT_EQ(random.requests,
            (std::vector<std::pair<int32_t, int32_t>>{{125, 240}}));
  EXPECT_EQ(run.messages,
            "Read data .. OK\n"
            "  !Bullshit, tempo cannot be < 0\n"
            "  Random tempo has been set ...\n"
            "  Random tempo: 183\n"
            "Processing data ..\n"
            "tune.txt:1:13: warning: wrong note '8x\x1b', a short rest in its "
            "place\n"
            "Writing standard output .. OK\n");
  EXPECT_EQ(files.standardOutput.size(), 44u + 1 + 14421 + 441 + 3572);
}

// Each wrong note is told at its line and column in the tune as written,
// also where its token stands in the tempo header too, and from standard
// input; the image is the player's all the same.
TEST(WavCommandTest, WrongNotesAreToldAtTheirPlaces) {
  const std::string tune = "TEMPO=120 O\r\n\t4C2 O\n\n  9Q";
  FakeFileSystem files;
  files.addFile("tune.txt", tune);
  files.standardInput = tune;
  const std::string lines =
      ":1:11: warning: wrong note 'O', a short rest in its place\n"
      "%:2:6: warning: wrong note 'O', a short rest in its place\n"
      "%:4:3: warning: wrong note '9Q', a short rest in its place\n";
  for (const char* in : {"tune.txt", "-"}) {
    const std::string name = in[0] == '-' ? "standard input" : in;
    std::string expected = name + lines;
    for (size_t at = expected.find('%'); at != std::string::npos;
         at = expected.find('%')) {
      expected.replace(at, 1, name);
    }
    const ToolOutcome run = runWavTool({in, "out.wav"}, files);
    EXPECT_EQ(run.exitCode, kExitSuccess) << in;
    EXPECT_EQ(run.messages,
              "Read data .. OK\n"
              "  Setting tempo to 120\n"
              "Processing data ..\n" +
                  expected + "Writing \"out.wav\" .. OK\n")
        << in;
  }
}

// Two tunes given as TUNE OUT (warblet-wav *.txt with two files): the
// second is not overwritten with WAV data unless --force says so; an OUT
// that is no tune by its extension, or new, is written as always.
TEST(WavCommandTest, AnOutThatIsATuneIsKeptUnlessForced) {
  for (const char* out :
       {"b.txt", "B.RTTTL", "b.rtx", "b.mid", "b.MIDI", "b.rmi"}) {
    FakeFileSystem files;
    files.addFile("a.txt", "4C");
    files.addFile(out, "4D");
    const ToolOutcome run = runWavTool({"a.txt", out}, files);
    EXPECT_EQ(run.exitCode, kExitFailure) << out;
    EXPECT_EQ(run.messages, std::string("warblet-wav: not writing WAV data "
                                        "over the tune \"") +
                                out +
                                "\" (two operands are TUNE and OUT): give "
                                "-d DIR, or --force to replace it\n")
        << out;
    EXPECT_EQ(files.files.at(out), "4D") << out;
    EXPECT_EQ(runWavTool({"--force", "a.txt", out}, files).exitCode,
              kExitSuccess)
        << out;
    EXPECT_EQ(files.files.at(out).rfind("RIFF", 0), 0u) << out;
  }
  FakeFileSystem files;
  files.addFile("a.txt", "4C");
  files.addFile("old.wav", "old");
  files.addFile("b.dat", "old");
  for (const char* out : {"old.wav", "b.dat", "new.txt"}) {
    EXPECT_EQ(runWavTool({"a.txt", out}, files).exitCode, kExitSuccess) << out;
    EXPECT_EQ(files.files.at(out).rfind("RIFF", 0), 0u) << out;
  }
}

// Nothing is written when the tune cannot be read or is refused.
TEST(WavCommandTest, FailuresWriteNothing) {
  std::string tooLong = "TEMPO=1";
  for (int i = 0; i < 300; ++i) tooLong += " 1A";  // 13.5 hours at 8 bits
  struct Case {
    const char* what;
    bool exists;
    std::string tuneFile;
    bool unreadable;
    std::string messages;
    size_t readErrorAt = SIZE_MAX;
  };
  const Case cases[] = {
      {"missing", false, "", false,
       "warblet-wav: cannot read \"tune.txt\": No such file or directory\n"},
      {"empty file", true, "", false,
       "warblet-wav: cannot read \"tune.txt\": it is empty\n"},
      {"unreadable", true, "4A", true,
       "warblet-wav: cannot open \"tune.txt\": Permission denied\n"},
      {"read error at once", true, "4A 8B", false,
       "Read data .. FAIL\n"
       "warblet-wav: cannot read \"tune.txt\": Input/output error\n",
       0},
      {"read error after a note", true, "4A 8B", false,
       "Read data .. FAIL\n"
       "warblet-wav: cannot read \"tune.txt\": Input/output error\n",
       3},
      {"too long", true, tooLong, false,
       "Read data .. OK\n"
       "  Setting tempo to 1\n"
       "Processing data .. FAIL\n"
       "  !Tune too long: its sound would exceed 2 GiB\n"},
  };
  for (const Case& c : cases) {
    for (const char* out : {"out.wav", "-"}) {
      FakeFileSystem files;
      if (c.exists) files.addFile("tune.txt", c.tuneFile);
      if (c.unreadable) files.unreadable.insert("tune.txt");
      if (c.readErrorAt != SIZE_MAX) {
        files.readErrorAt["tune.txt"] = c.readErrorAt;
      }
      const ToolOutcome run = runWavTool({"tune.txt", out}, files);
      EXPECT_EQ(run.exitCode, kExitFailure) << c.what;
      EXPECT_EQ(run.messages, c.messages) << c.what;
      EXPECT_EQ(files.files.count("out.wav"), 0u) << c.what;
      EXPECT_TRUE(files.standardOutput.empty()) << c.what;
    }
  }

  FakeFileSystem files;
  files.directories.insert("folder");
  const ToolOutcome run = runWavTool({"folder", "out.wav"}, files);
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.messages,
            "warblet-wav: cannot read \"folder\": it is a directory\n");
}

// A text whose reading drops most of it is still written as the player
// plays it, with one line that says what was dropped.
TEST(WavCommandTest, SaysWhatTheReadingDrops) {
  const std::string utf16Be(
      "\xFE\xFF\0"
      "4\0C\0 \0"
      "8\0D",
      12);
  const std::string said =
      ": UTF-16 big-endian by its byte-order mark, read as single-byte text: "
      "a NUL ends the text at byte 3 of 12\n";
  for (const char* in : {"tune.txt", "-"}) {
    FakeFileSystem files;
    files.addFile("tune.txt", utf16Be);
    files.standardInput = utf16Be;
    const ToolOutcome run = runWavTool({in, "-"}, files);
    EXPECT_EQ(run.exitCode, kExitSuccess);
    EXPECT_EQ(run.messages,
              "Read data .. OK\n"
              "warblet-wav: warning: " +
                  std::string(std::string(in) == "-" ? "standard input"
                                                     : "\"tune.txt\"") +
                  said +
                  "  !File doesn't have tempo setting\n"
                  "Processing data .. OK\n"
                  "Writing standard output .. OK\n");
    EXPECT_EQ(files.standardOutput, imageThePlayerPlays(utf16Be));
  }
}

// -q and --quiet: the same file as without them, and only the errors among
// the messages.
TEST(WavCommandTest, QuietRunsSayOnlyTheErrors) {
  std::string tooLong = "TEMPO=1";
  for (int i = 0; i < 300; ++i) tooLong += " 1A";
  struct Case {
    const char* what;
    std::string tune;
    ToolArguments options;
    int exitCode;
    std::string messages;
  };
  const Case cases[] = {
      {"a random tempo, a wrong note and a NUL",
       std::string("TEMPO=-4 4A 8Q\0 8C", 18),
       {},
       kExitSuccess,
       ""},
      {"too long",
       tooLong,
       {},
       kExitFailure,
       "  !Tune too long: its sound would exceed 2 GiB\n"},
      {"RTTTL that cannot be read",
       "x:d=9:e",
       {"--from=rtttl"},
       kExitFailure,
       "warblet-wav: tune.txt:1:3: 'd=9': the default duration is 1, 2, 4, "
       "8, 16 or 32\n"},
  };
  for (const char* quiet : {"-q", "--quiet"}) {
    for (const Case& c : cases) {
      std::map<std::string, std::string> written[2];
      for (const bool quietly : {true, false}) {
        FakeFileSystem files;
        files.addFile("tune.txt", c.tune);
        FakeRandom random;
        random.values = {200};
        ToolArguments arguments = c.options;
        if (quietly) arguments.insert(arguments.begin(), quiet);
        arguments.insert(arguments.end(), {"tune.txt", "out.wav"});
        const ToolOutcome run = runWavTool(arguments, files, random);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        if (quietly) {
          EXPECT_EQ(run.messages, c.messages) << c.what;
        }
        written[quietly ? 0 : 1] = files.files;
      }
      EXPECT_EQ(written[0], written[1]) << c.what;
    }
  }
  FakeFileSystem files;
  const ToolOutcome missing = runWavTool({"missing.txt", "-", "-q"}, files);
  EXPECT_EQ(missing.exitCode, kExitFailure);
  EXPECT_EQ(missing.messages,
            "warblet-wav: cannot read \"missing.txt\": No such file or "
            "directory\n");
}

// WAV data is not written to a terminal: nothing is read or written, and
// the line says how to redirect it. A file or a pipe takes it.
TEST(WavCommandTest, RefusesToWriteToATerminal) {
  FakeFileSystem files;
  files.addFile("tune.txt", kOverviewTune);
  files.standardOutputIsATerminal = true;
  const ToolOutcome run = runWavTool({"tune.txt", "-"}, files);
  EXPECT_EQ(run.exitCode, kExitUsage);
  EXPECT_EQ(run.messages,
            "warblet-wav: WAV data not written to a terminal; redirect "
            "standard output (warblet-wav TUNE - > tune.wav, or warblet-wav "
            "TUNE - | aplay)\n");
  EXPECT_TRUE(files.standardOutput.empty());
  EXPECT_TRUE(files.openedForReading.empty() && files.sized.empty());
  EXPECT_EQ(runWavTool({"-q", "tune.txt", "-"}, files).exitCode, kExitUsage);
  EXPECT_EQ(runWavTool({"tune.txt", "out.wav"}, files).exitCode, kExitSuccess);
}

// A tune whose reading cannot get the memory it needs.
class MemoryExhaustingFileSystem : public FakeFileSystem {
 public:
  DeviceResult<std::unique_ptr<TuneFile>> openForReading(
      const NativePath& path) override {
    class ExhaustingFile : public TuneFile {
     public:
      // Throws from inside the read, after the stage line has been started, which is the moment
      // the test needs: the command has to finish that line with "FAIL" before it gives the
      // reason.
      DeviceResult<size_t> read(uint8_t* /*buffer*/, size_t /*size*/) override {
        throw std::bad_alloc();
      }
      int64_t length() override { return 4; }
      void close() override {}
    };
    // The base class still sees the request, but its result is dropped and the caller gets the
    // file that throws.
    FakeFileSystem::openForReading(path);
    return DeviceResult<std::unique_ptr<TuneFile>>(
        std::make_unique<ExhaustingFile>());
  }
};

// Memory that runs out in the middle of a stage fails it like any other
// failure, " FAIL" first, and writes nothing.
TEST(WavCommandTest, MemoryExhaustedFailsTheStageInProgress) {
  for (const char* out : {"out.wav", "-"}) {
    MemoryExhaustingFileSystem files;
    files.addFile("tune.txt", "4C2");
    const ToolOutcome run = runWavTool({"tune.txt", out}, files);
    EXPECT_EQ(run.exitCode, kExitFailure);
    EXPECT_EQ(run.messages,
              "Read data .. FAIL\n"
              "warblet-wav: not enough memory for this tune\n");
    EXPECT_EQ(files.files.count("out.wav"), 0u);
    EXPECT_TRUE(files.standardOutput.empty());
  }
}

// Converting needs no exclusive hold: a tune that the player could not open
// while another program holds it converts.
TEST(WavCommandTest, ConvertsATuneOthersHoldOrThatIsReadOnly) {
  FakeFileSystem files;
  files.addFile("tune.txt", "4A");
  files.locked.insert("tune.txt");
  const ToolOutcome run = runWavTool({"tune.txt", "out.wav"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.messages;
  EXPECT_TRUE(files.opened.empty());
  EXPECT_EQ(files.openedForReading, std::vector<std::string>{"tune.txt"});
  EXPECT_EQ(files.files.count("out.wav"), 1u);
}

// The player refuses the same tune before rendering or opening the audio
// output, and still ends with "Done".
TEST(WavCommandTest, PlayerRefusesTheSameTooLongTune) {
  std::string tooLong = "TEMPO=1";
  for (int i = 0; i < 203; ++i) tooLong += " 1A";  // 2148552045 bytes
  FakePlayerRun run;
  run.files.addFile("tune.txt", tooLong);
  run.play("tune.txt");
  const std::string screen = run.console.screen();
  EXPECT_NE(screen.find("Processing data .. FAIL\n"
                        "  !Tune too long: its sound would exceed 2 GiB\n"
                        "\nDone\n"),
            std::string::npos)
      << screen;
  EXPECT_TRUE(run.audio.calls.empty());

  // One whole note fewer would fit.
  tooLong.resize(tooLong.size() - 3);
  const int64_t frames =
      countTuneFrames(textFromAscii(tooLong.substr(8)), 1, 44100);
  EXPECT_EQ(frames, 1 + 202 * int64_t{10584000});
  EXPECT_LE(wavImageSize(frames, 1, 8), kMaxWavImageSize);
}

// What a run that converts the tune but cannot write `target` reports.
std::string failedWriteMessages(const std::string& target,
                                const std::string& reason) {
  // The tempo line is fixed, so a tune used with this helper must set tempo 120 and have no wrong
  // notes. The target appears twice, in the stage line and in the reason, and must already carry
  // its quotes if it is a file.
  return "Read data .. OK\n"
         "  Setting tempo to 120\n"
         "Processing data .. OK\n"
         "Writing " +
         target +
         " .. FAIL\n"
         "warblet-wav: cannot write " +
         target + ": " + reason + "\n";
}

// A write that cannot begin, a disk that fills up and a standard output
// that refuses: exit 1, the system's reason, and the old OUT as it was.
TEST(WavCommandTest, FailedWriteIsAFailure) {
  struct Case {
    const char* what;
    const char* out;
    std::string reason;
    void (*arrange)(FakeFileSystem&);
  };
  const Case cases[] = {
      {"unwritable", "out.wav", "Permission denied",
       [](FakeFileSystem& files) { files.unwritable.insert("out.wav"); }},
      {"disk full", "out.wav", "No space left on device",
       [](FakeFileSystem& files) { files.writeLimit = 100; }},
      {"disk full in the middle of a long tune", "out.wav",
       "No space left on device",
       [](FakeFileSystem& files) {
         files.files["tune.txt"] = "TEMPO=120\n1A 1B 1C 1D 1E 1F";
         files.writeLimit = 300000;
       }},
      {"directory", "out.wav", "Is a directory",
       [](FakeFileSystem& files) {
         files.files.erase("out.wav");
         files.directories.insert("out.wav");
       }},
      {"standard output", "-", "Broken pipe",
       [](FakeFileSystem& files) { files.standardOutputFails = true; }},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.addFile("tune.txt", kOverviewTune);
    files.addFile("out.wav", "old image");
    c.arrange(files);
    const std::map<std::string, std::string> before = files.files;
    const ToolOutcome run = runWavTool({"tune.txt", c.out}, files);
    EXPECT_EQ(run.exitCode, kExitFailure) << c.what;
    const std::string target =
        std::string(c.out) == "-" ? "standard output" : "\"out.wav\"";
    EXPECT_EQ(run.messages, failedWriteMessages(target, c.reason)) << c.what;
    EXPECT_EQ(files.files, before) << c.what;
    EXPECT_TRUE(files.replaced.empty()) << c.what;
  }
}

TEST(WavCommandTest, CommandLineIsConventional) {
  struct Case {
    ToolArguments arguments;
    int exitCode;
    std::string messagesStart;  // the start of the messages
    std::string standardOutputStart;
  };
  const std::string tryHelp =
      "Try 'warblet-wav --help' for more information.\n";
  const std::string versionLine =
      std::string("warblet-wav ") + WARBLET_PROJECT_VERSION + "\n";
  const Case cases[] = {
      {{}, kExitUsage, "warblet-wav: a TUNE is needed\n" + tryHelp, ""},
      {{"-", "-", "-d", "x"},
       kExitUsage,
       "warblet-wav: standard input (\"-\") can be read once only\n" + tryHelp,
       ""},
      {{"--check", "tune.txt"},
       kExitUsage,
       "warblet-wav: unknown option '--check'\n" + tryHelp,
       ""},
      {{"--loud", "tune.txt", "a.wav"},
       kExitUsage,
       "warblet-wav: unknown option '--loud'\n" + tryHelp,
       ""},
      {{"--help"}, kExitSuccess, "", "Usage: warblet-wav [OPTION]... TUNE"},
      {{"tune.txt", "-h", "x"}, kExitSuccess, "", "Usage: warblet-wav"},
      {{"--version"}, kExitSuccess, "", versionLine},
      {{"--", "-tune", "-"}, kExitSuccess, "Read data .. OK\n", "RIFF"},
      {{"-tune", "-"}, kExitUsage, "warblet-wav: unknown option '-tune'\n", ""},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.addFile("-tune", "4A");
    const ToolOutcome run = runWavTool(c.arguments, files);
    const std::string line =
        c.arguments.empty() ? "(none)" : fakePathKey(c.arguments[0]) + "...";
    EXPECT_EQ(run.exitCode, c.exitCode) << line;
    EXPECT_EQ(run.messages.substr(0, c.messagesStart.size()), c.messagesStart)
        << line;
    if (c.messagesStart.empty()) {
      EXPECT_EQ(run.messages, "") << line;
    }
    EXPECT_EQ(files.standardOutput.substr(0, c.standardOutputStart.size()),
              c.standardOutputStart)
        << line;
    EXPECT_EQ(files.files.size(), 1u) << line;
  }
  FakeFileSystem files;
  runWavTool({"--version"}, files);
  EXPECT_EQ(files.standardOutput, versionLine);
}

}  // namespace
}  // namespace warblet
