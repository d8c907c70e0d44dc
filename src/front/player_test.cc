#include "front/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tests/support/reference_synthesis.h"
#include "tune/render_notes.h"
#include "tune/tempo_header.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

using Items = std::vector<ConsoleItem>;

constexpr int32_t kGrey = 7;
constexpr int32_t kDarkGrey = 8;
constexpr int32_t kBlue = 9;
constexpr int32_t kGreen = 10;
constexpr int32_t kRed = 12;

// The player passes both markers to printStatus with no line end and the default colour. The
// recorded items still end the line and carry green or red, so these constants describe what
// reaches the console, not what the player passed.
const ConsoleItem kOk{u" OK", true, kGreen};
const ConsoleItem kFail{u" FAIL", true, kRed};

// `a` is taken by value, so the shared constants keep their contents when lists are chained. A
// bare braced list cannot be an operand of +, which is why single entries are wrapped in
// Items{...}.
Items operator+(Items a, const Items& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What every run shows first and last.
const Items kBanner = {{u"@ https://ferrovane.example", true, kDarkGrey},
                       {u"", true, kGrey}};
const Items kEnd = {{u"", true, kGrey}, {u"Done", true, kGrey}};

// The line is left open because the OK or FAIL marker that follows completes it.
Items openLine(const char16_t* filePart) {
  return {{Text(u"Open file \"") + filePart + u"\" ..", false, kGrey}};
}

using PlayerRun = FakePlayerRun;

TEST(RunPlayerTest, TitleComesFirstAndEveryRunEndsWithDoneAndThePause) {
  PlayerRun run;
  run.play("");
  EXPECT_EQ(run.console.titles, std::vector<Text>{u"Warblet by Ferrovane"});
  EXPECT_EQ(run.console.itemsBeforeCreate, std::vector<size_t>{0});
  EXPECT_EQ(run.console.screen(),
            "@ https://ferrovane.example\n\nNo file specified\n\nDone\n");
  // Only the presence of the pause matters here; its exact length is worked out in
  // FinalPauseEndsAtTheFirstReadingPast2000Ms.
  EXPECT_FALSE(run.clock.sleeps.empty());
}

struct NoFileCase {
  const char* name;
  std::string path;
  std::string sizedAs;  // the path the size question is asked for
};

// The file system answers no size for a directory or a missing path; what
// the player adds is the question itself, asked once, for the path without
// its trailing separators.
TEST(RunPlayerTest, NoUsableFileSaysNoFileSpecifiedAndOpensNothing) {
  // A path made of separators alone strips down to the empty path. The file of 0 bytes does have a
  // size, but the player asks for at least 1, so it ends like a missing one.
  const NoFileCase cases[] = {
      {"no argument", "", ""},
      {"path names nothing", "missing.txt", "missing.txt"},
      {"directory", "tunes", "tunes"},
      {"directory with a separator", "tunes/", "tunes"},
      {"root", "/", ""},
      {"only separators", "\\\\//", ""},
      {"file of 0 bytes", "empty.txt", "empty.txt"},
      {"file of 0 bytes, separators after", "empty.txt/\\", "empty.txt"},
  };
  for (const NoFileCase& c : cases) {
    PlayerRun run;
    run.files.addFile("empty.txt", "");
    run.files.directories.insert("tunes");
    run.play(c.path);
    const Items expected =
        kBanner + Items{{u"No file specified", true, kBlue}} + kEnd;
    EXPECT_EQ(run.console.items, expected) << c.name;
    // Comparing the whole list also proves that the question was asked once.
    EXPECT_EQ(run.files.sized, std::vector<std::string>{c.sizedAs}) << c.name;
    EXPECT_TRUE(run.files.opened.empty()) << c.name;
    EXPECT_TRUE(run.audio.calls.empty()) << c.name;
  }
}

TEST(RunPlayerTest, FailedOpenShowsTheOpenMessageAndFail) {
  struct Case {
    const char* name;
    std::string path;
    const char16_t* filePart;
  };
  const Case cases[] = {
      {"held by another program", "music/locked.txt", u"locked.txt"},
      // Trailing separators count for the size question only: the open at
      // the unchanged path fails.
      {"trailing separator", "music/tune.txt/", u""},
      {"trailing backslashes", "music\\tune.txt\\\\", u""},
  };
  for (const Case& c : cases) {
    PlayerRun run;
    run.files.addFile("music/locked.txt", "4C2");
    run.files.locked.insert("music/locked.txt");
    // Both spellings exist so that the size question, asked without the trailing separators,
    // succeeds and the run gets as far as the open. That open uses the unchanged path, which names
    // no file, and the name shown is empty because nothing follows the last separator.
    run.files.addFile("music/tune.txt", "4C2");
    run.files.addFile("music\\tune.txt", "4C2");
    run.play(c.path);
    EXPECT_EQ(run.console.items,
              kBanner + openLine(c.filePart) + Items{kFail} + kEnd)
        << c.name;
    EXPECT_EQ(run.files.opened, std::vector<std::string>{c.path}) << c.name;
    EXPECT_TRUE(run.audio.calls.empty()) << c.name;
  }
}

TEST(RunPlayerTest, SizeQuestionIgnoresTrailingSeparatorsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"tune.txt", "tune.txt"},
      {"a/tune.txt/", "a/tune.txt"},
      {"a\\tune.txt\\/\\", "a\\tune.txt"},
      {"/a/b/", "/a/b"},
      {"a/ b", "a/ b"},
  };
  for (const auto& [path, asked] : cases) {
    // No file is added, so the run ends at the size question, which is all this test looks at.
    PlayerRun run;
    run.play(path);
    EXPECT_EQ(run.files.sized, std::vector<std::string>{asked}) << path;
  }
}

TEST(RunPlayerTest, OpenMessageShowsTheFilePartAfterTheLastSeparator) {
  struct Case {
    std::string path;
    Text filePart;
    bool bytePathsOnly = false;  // a name no UTF-16 path can hold
  };
  const Case cases[] = {
      {"tune.txt", u"tune.txt"},
      {"music/tune.txt", u"tune.txt"},
      {"C:\\music\\tune.txt", u"tune.txt"},
      {"a\\b/c.txt", u"c.txt"},
      {"a/b\\c.txt", u"c.txt"},
      {"/my tunes/ode to joy.txt", u"ode to joy.txt"},
      {"dir.d/\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
      {"bad\xFF.txt", u"bad\uFFFD.txt", true},
      {"esc\x1b[31m.txt", u"esc\x1b[31m.txt"},
  };
  for (const Case& c : cases) {
    // A lone 0xFF byte is not valid UTF-8, so the name exists only where paths are bytes; it is
    // displayed with U+FFFD in its place.
    if (c.bytePathsOnly && !kFakePathsAreBytes) continue;
    PlayerRun run;
    run.files.addFile(c.path, "4C2");
    // The lock makes the open fail, which ends the run early; the message under test is printed
    // before the open is tried.
    run.files.locked.insert(c.path);
    run.play(c.path);
    // Stops the test before the index below could run past the end; items 0 and 1 are the banner.
    ASSERT_GE(run.console.items.size(), 3U);
    EXPECT_EQ(
        run.console.items[2],
        (ConsoleItem{u"Open file \"" + c.filePart + u"\" ..", false, kGrey}))
        << c.path;
    // The file is opened by the argument's own bytes.
    EXPECT_EQ(run.files.opened, std::vector<std::string>{c.path});
  }
}

// A tune without a header, whose notes are all right.
const Items kReadAndProcess = {
    kOk,
    {u"Read data ..", false, kGrey},
    kOk,
    {u"  !File doesn't have tempo setting", true, kDarkGrey},
    {u"Processing data ..", false, kGrey},
    kOk,
    {u"Init sound ..", false, kGrey},
};

TEST(RunPlayerTest, AudioOutputThatCannotBeInitialisedEndsAfterInitSound) {
  PlayerRun run;
  run.files.addFile("tune.txt", "4C2 8D2");
  run.audio.initSucceeds = false;
  run.play("tune.txt");
  EXPECT_EQ(run.console.items, kBanner + openLine(u"tune.txt") +
                                   kReadAndProcess + Items{kFail} + kEnd);
  EXPECT_EQ(run.audio.calls, std::vector<std::string>{"init"});
  // The player stores the output in the resources only after a successful init, so this release
  // finds nothing to close and adds no call.
  releaseResources(run.resources);
  EXPECT_EQ(run.audio.calls, std::vector<std::string>{"init"});
}

// A read that fails, at the start or part-way, fails "Read data .." and the
// run ends as the other failures do: no part of the tune is played.
TEST(RunPlayerTest, ReadErrorFailsReadDataAndPlaysNothing) {
  // The tune has 7 bytes, so an error at 4 comes after the first note and its space have been
  // read.
  for (const size_t errorAt : {size_t{0}, size_t{4}}) {
    PlayerRun run;
    run.files.addFile("tune.txt", "4C2 8D2");
    run.files.readErrorAt["tune.txt"] = errorAt;
    run.play("tune.txt");
    // The player returns without printing when the text is missing, so this FAIL comes from the
    // reading step itself. No tempo line follows, because the header is never parsed.
    const Items read = {kOk, {u"Read data ..", false, kGrey}, kFail};
    EXPECT_EQ(run.console.items, kBanner + openLine(u"tune.txt") + read + kEnd)
        << errorAt;
    EXPECT_TRUE(run.audio.calls.empty()) << errorAt;
    EXPECT_FALSE(run.clock.sleeps.empty()) << "the final pause";
  }
}

TEST(RunPlayerTest, SoundThatCannotBeLoadedFailsPlayingAndGoesOn) {
  PlayerRun run;
  run.files.addFile("tune.txt", "4C2 8D2");
  run.audio.loadSucceeds = false;
  run.play("tune.txt");
  const Items played = {kOk, {u"Playing..", false, kGrey}, kFail};
  EXPECT_EQ(run.console.items,
            kBanner + openLine(u"tune.txt") + kReadAndProcess + played + kEnd);
  // The opened output is not closed here: runPlayer leaves that to releaseResources, which this
  // test does not call.
  EXPECT_EQ(run.audio.calls, (std::vector<std::string>{"init", "load"}));
}

TEST(RunPlayerTest, PlayedTuneIsReleasedOnceAtTheEnd) {
  PlayerRun run;
  run.files.addFile("tune.txt", "4C2 8D2");
  run.audio.durationMs = 750;
  run.play("tune.txt");
  const Items played = {kOk,
                        {u"Playing..", false, kGrey},
                        kOk,
                        {u"  Time: 00:00:01", true, kDarkGrey}};
  EXPECT_EQ(run.console.items,
            kBanner + openLine(u"tune.txt") + kReadAndProcess + played + kEnd);
  ASSERT_EQ(run.audio.calls.front(), "init");
  // The sound is released within the run, before the output that played it is closed.
  EXPECT_EQ(run.audio.calls.back(), "release 1");
  ASSERT_EQ(run.audio.loadedImages.size(), 1U);
  EXPECT_EQ(run.files.opened, std::vector<std::string>{"tune.txt"});

  releaseResources(run.resources);
  // The second call finds `released` already set and returns, which keeps the count of closes at
  // 1.
  releaseResources(run.resources);
  EXPECT_EQ(run.audio.calls.back(), "close");
  EXPECT_EQ(std::count(run.audio.calls.begin(), run.audio.calls.end(),
                       std::string("close")),
            1);
}

TEST(RunPlayerTest, WrongNotesLeaveProcessingWithoutOkAndStillPlay) {
  PlayerRun run;
  run.files.addFile("tune.txt", "4C2 4X2 8D2");
  run.play("tune.txt");
  const Items& items = run.console.items;
  const auto processing =
      std::find(items.begin(), items.end(),
                ConsoleItem{u"Processing data ..", false, kGrey});
  const auto initSound = std::find(items.begin(), items.end(),
                                   ConsoleItem{u"Init sound ..", false, kGrey});
  ASSERT_NE(processing, items.end());
  ASSERT_NE(initSound, items.end());
  // std::find returns the end of its range when nothing matches, so equality with initSound means
  // that no OK stands between the two stages.
  EXPECT_EQ(std::find(processing, initSound, kOk), initSound);
  // Attribute 4 is the colour of the wrong-note line, distinct from the 12 of a FAIL marker. One
  // such line is enough to hold back the OK, yet the other notes still play.
  EXPECT_NE(std::find_if(processing, initSound,
                         [](const ConsoleItem& item) {
                           return item.attribute == 4 && item.lineEnd;
                         }),
            initSound);
  EXPECT_EQ(run.audio.calls.front(), "init");
  EXPECT_EQ(run.audio.loadedImages.size(), 1U);
}

// The image the output is given holds the tune's sound byte for byte,
// for a tune made whole and for ones made in a ring as they play (longer
// than the ring, one with many notes among them), and the run's lines are
// those of any played tune.
TEST(RunPlayerTest, TheOutputGetsTheTunesWholeImage) {
  std::string manyNotes = "TEMPO=7500\n";
  for (int i = 0; i < 40000; ++i) manyNotes += i % 3 == 0 ? "32- " : "32A2 ";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"short", "4C2 8D2"},
      {"longer than the ring", "TEMPO=60 1A 1B 2C 4- 1D 8E"},
      {"many notes", manyNotes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRun run;
    run.files.addFile("tune.txt", c.text);
    run.play("tune.txt");
    FakeRandom random;
    const TempoHeader header =
        parseTempoHeader(normaliseTuneText(textFromUtf8(c.text)), random);
    SampleBuffer buffer(1, 1);
    renderNotes(buffer, kTuneSound, header.noteText, header.tempo);
    WavImage expected;
    ASSERT_TRUE(buildWavImage(buffer, kTuneSound.sampleRate,
                              kTuneSound.bitsPerSample, expected));
    ASSERT_EQ(run.audio.loadedImages.size(), 1U);
    EXPECT_EQ(run.audio.loadedImages[0].size(), expected.size());
    EXPECT_TRUE(run.audio.loadedImages[0] == expected);
    EXPECT_EQ(run.audio.calls.back(), "release 1");
  }
}

// A sound longer than one image can hold is refused before any rendering:
// 210 whole notes at tempo 1 last 14 hours.
TEST(RunPlayerTest, TuneTooLongForOneImageIsRefusedBeforeInitSound) {
  PlayerRun run;
  std::string tune = "TEMPO=1";
  // At tempo 1 a whole note takes 240000 ms, or 10584000 frames at 44100 a second. With one byte a
  // frame, 210 of them need 2222640000 bytes, above the limit of 2147483647.
  for (int i = 0; i < 210; ++i) {
    tune += " 1C2";
  }
  run.files.addFile("long.txt", tune);
  run.play("long.txt");
  const Items processing = {
      kOk,
      {u"Read data ..", false, kGrey},
      kOk,
      {u"  Setting tempo to 1", true, kDarkGrey},
      {u"Processing data ..", false, kGrey},
      kFail,
      {u"  !Tune too long: its sound would exceed 2 GiB", true, 4}};
  EXPECT_EQ(run.console.items,
            kBanner + openLine(u"long.txt") + processing + kEnd);
  EXPECT_TRUE(run.audio.calls.empty());
}

// A tune too long for one image says nothing of its wrong notes: the
// refusal comes first, as it comes before any rendering.
TEST(RunPlayerTest, TuneTooLongSaysNothingOfItsWrongNotes) {
  PlayerRun run;
  std::string tune = "TEMPO=1 8X";
  for (int i = 0; i < 210; ++i) {
    tune += " 1C2 4Q";
  }
  run.files.addFile("long.txt", tune);
  run.play("long.txt");
  const Items processing = {
      kOk,
      {u"Read data ..", false, kGrey},
      kOk,
      {u"  Setting tempo to 1", true, kDarkGrey},
      {u"Processing data ..", false, kGrey},
      kFail,
      {u"  !Tune too long: its sound would exceed 2 GiB", true, 4}};
  EXPECT_EQ(run.console.items,
            kBanner + openLine(u"long.txt") + processing + kEnd);
  EXPECT_TRUE(run.audio.calls.empty());
}

TEST(RunPlayerTest, ReleasedResourcesAreNeverTakenUpAgain) {
  PlayerRun run;
  run.files.addFile("tune.txt", "4C2");
  // Releasing before the run sets `released` while no output is held. The player tests that flag
  // before it calls init, so the screen shows a failed init although the audio output was never
  // asked.
  releaseResources(run.resources);
  run.play("tune.txt");
  EXPECT_EQ(run.console.items, kBanner + openLine(u"tune.txt") +
                                   kReadAndProcess + Items{kFail} + kEnd);
  EXPECT_TRUE(run.audio.calls.empty());
}

// The close event's release: it waits only so long for a main routine that
// holds the resources, and once it has released them it keeps them.
TEST(ReleaseResourcesAndKeepThemTest, GivesUpOnHeldResourcesAndKeepsReleased) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "the web build has no threads: its Stop comes between waits";
#endif
  FakeAudioOutput audio;
  PlayerResources resources;
  resources.audio = &audio;
  {
    std::unique_lock<std::mutex> mainRoutine(resources.lock);
    // The attempt needs a thread of its own, since a thread must not try to lock a std::mutex it
    // already holds. Joining inside the block keeps the lock held for the whole 20 ms wait.
    std::thread closer([&] {
      EXPECT_FALSE(releaseResourcesAndKeepThem(resources,
                                               std::chrono::milliseconds(20)));
    });
    closer.join();
  }
  EXPECT_FALSE(resources.released);
  EXPECT_TRUE(audio.calls.empty());

  // `released` tells the test that the closer has finished its release; `checked` lets the closer
  // go on to unlock. The closer has to stay alive in between, because only the thread that locked
  // a std::mutex may unlock it, and the mutex must not be destroyed while locked.
  std::promise<void> released;
  std::promise<void> checked;
  std::thread closer([&] {
    EXPECT_TRUE(
        releaseResourcesAndKeepThem(resources, std::chrono::milliseconds(20)));
    released.set_value();
    checked.get_future().wait();
    resources.lock.unlock();  // only so that the test may end
  });
  released.get_future().wait();
  EXPECT_FALSE(resources.lock.try_lock());  // kept
  checked.set_value();
  closer.join();
  EXPECT_TRUE(resources.released);
  EXPECT_EQ(audio.calls, std::vector<std::string>{"close"});
}

struct PauseCase {
  const char* name;
  uint32_t start;
  // Milliseconds the fake clock gains at a reading, on top of the time slept.
  uint32_t tickPerRead;
  size_t sleeps;
};

TEST(RunPlayerTest, FinalPauseEndsAtTheFirstReadingPast2000Ms) {
  // With a tick of 1 each round adds 101 ms: 19 rounds give 1919, 20 give 2020, which is past
  // 2000. With a tick of 3000 the first round already gives 3100. The wrapping rows expect the
  // same counts because the difference is taken modulo 2^32.
  const PauseCase cases[] = {
      // Accurate sleeps: 2000 ms is not past the start yet, 2100 ms is.
      {"accurate", 0, 0, 21},
      {"counter wraps during the pause", 0xFFFFFF00U, 0, 21},
      {"counter wraps at once", 0xFFFFFFFFU, 0, 21},
      {"each reading 1 ms late", 0, 1, 20},
      {"late readings across the wrap", 0xFFFFFC00U, 1, 20},
      // Even a clock that is already far ahead gets one sleep.
      {"slow sleeps", 0, 3000, 1},
      {"slow sleeps across the wrap", 0xFFFFF000U, 3000, 1},
  };
  for (const PauseCase& c : cases) {
    PlayerRun run;
    run.clock.now = c.start;
    run.clock.tickPerRead = c.tickPerRead;
    // The empty path ends the run before playback, which also uses the clock, so the sleeps and
    // readings counted below belong to the pause alone.
    run.play("");
    EXPECT_EQ(run.clock.sleeps, std::vector<int64_t>(c.sleeps, 100)) << c.name;
    // One reading marks the start and one follows each sleep.
    EXPECT_EQ(run.clock.reads, static_cast<int>(c.sleeps) + 1) << c.name;
  }
}

// A file whose reading runs out of memory: the stage fails like any other,
// the run still ends with "Done", and a later release has nothing to do.
class FileThatCannotBeHeld : public TuneFile {
 public:
  DeviceResult<size_t> read(uint8_t* /*buffer*/, size_t /*size*/) override {
    throw std::bad_alloc();
  }
  int64_t length() override { return 2; }
  void close() override {}
};

class FilesWithoutMemory : public FakeFileSystem {
 public:
  DeviceResult<std::unique_ptr<TuneFile>> openExclusive(
      const NativePath& path) override {
    // The base class's open is bypassed, so the path is recorded here.
    opened.push_back(fakePathKey(path));
    return DeviceResult<std::unique_ptr<TuneFile>>(
        std::make_unique<FileThatCannotBeHeld>());
  }
};

TEST(RunPlayerTest, MemoryThatCannotBeHadFailsTheStageAndTheRunGoesOn) {
  PlayerRun run;
  FilesWithoutMemory files;
  // The size question still goes to the base class, so the file must exist with at least one byte
  // for the run to reach the open.
  files.addFile("big.txt", "4A");
  run.play("big.txt", files);
  // The exception leaves the reading step before it can print a marker; runPlayer's handler prints
  // both the FAIL and the line about memory, then goes on to the end of the run.
  EXPECT_EQ(run.console.screen(),
            "@ https://ferrovane.example\n\n"
            "Open file \"big.txt\" .. OK\n"
            "Read data .. FAIL\n"
            "  !Not enough memory for this tune\n"
            "\nDone\n");
  releaseResources(run.resources);
  EXPECT_TRUE(run.audio.calls.empty());
}

}  // namespace
}  // namespace warblet
