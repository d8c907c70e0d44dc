/*
 * Drives playback with a fake console, audio output and clock, and compares what these recorded
 * with the texts, output calls and sleeps expected. A successful run loads a WAV image, starts the
 * sound, shows the outcome and a time line, and sleeps once for the sound's length plus 256 ms. It
 * then asks for the sound's progress in steps of kEndStepMs until the sound has ended or stood
 * still for kEndStallMs, and releases it last. A refused load ends the run after the failure text.
 */
#include "playback/play_tune.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "synth/wav_image.h"
#include "tests/fakes/fakes.h"
#include "tests/support/reference_synthesis.h"

namespace warblet {
namespace {

using testing::ElementsAre;

// Written out as numbers, so that the tests pin what reaches the console and not the names in
// status.h.
constexpr int32_t kLightGrey = 7;
constexpr int32_t kDarkGrey = 8;
constexpr int32_t kLightGreen = 10;
constexpr int32_t kLightRed = 12;
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// The seconds are the length divided by 1000 without its remainder, plus one, taken modulo 86400.
// So 61200 ms gives 61 + 1 = 62 seconds, shown as 00:01:02, and 86399000 ms gives 86400, which
// wraps to 00:00:00. The largest int64_t leaves 25976 seconds of its last day, 07:12:56. Negative
// lengths read like a length of 0.
TEST(TimeLineText, ShowsWholeSecondsPlusOneAsATimeOfDay) {
  const struct {
    int64_t lengthMs;
    const char16_t* expected;
  } cases[] = {
      {0, u"  Time: 00:00:01"},
      {500, u"  Time: 00:00:01"},
      {999, u"  Time: 00:00:01"},
      {1000, u"  Time: 00:00:02"},
      {61200, u"  Time: 00:01:02"},
      {3599000, u"  Time: 01:00:00"},
      {86398000, u"  Time: 23:59:59"},
      {86399000, u"  Time: 00:00:00"},  // whole days are dropped
      {86399999, u"  Time: 00:00:00"},
      {kInt64Max, u"  Time: 07:12:56"},
      {-1, u"  Time: 00:00:01"},
      {std::numeric_limits<int64_t>::min(), u"  Time: 00:00:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeLineText(c.lengthMs), c.expected) << c.lengthMs << " ms";
  }
}

// Playback prints nothing: it answers with the sound it started and its
// length, or with the load's failure as the output gave it.
TEST(StartLoadedSound, StartsWhatLoadedAndGivesItsLength) {
  FakeAudioOutput audio;
  audio.durationMs = 1500;
  const DeviceResult<StartedSound> started =
      startLoadedSound(SoundHandle{4}, audio);
  // An ASSERT, since the lines below dereference the result.
  ASSERT_TRUE(started);
  EXPECT_EQ(started->sound, 4);
  EXPECT_EQ(started->lengthMs, 1500);
  EXPECT_THAT(audio.calls, ElementsAre("start 4", "duration 4"));

  // The sound just started is handed on to the wait. Its 1500 ms plus 256 make the single sleep of
  // 1756, and a progress that already says "ended" adds no step.
  FakeClock clock;
  audio.progress = {{3, true}};
  waitForTheEndOf(*started, audio, clock);
  EXPECT_THAT(clock.sleeps, ElementsAre(1756));
  EXPECT_EQ(audio.calls.back(), "release 4");

  // A failed load passes straight through: its reason is kept and the output gets no call at all,
  // not even a release, as there is no sound to release.
  FakeAudioOutput refusing;
  const DeviceResult<StartedSound> refused = startLoadedSound(
      DeviceStatus::failure(DeviceFailure::kFailed, "no such format"),
      refusing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.status().reason(), "no such format");
  EXPECT_TRUE(refusing.calls.empty());
}

class PlayTuneTest : public testing::Test {
 protected:
  void play(int32_t bitsPerSample = 8) {
    playTune(buffer, 44100, bitsPerSample, console, audio, clock);
  }

  SampleBuffer buffer{1, 3};
  FakeConsole console;
  FakeAudioOutput audio;
  FakeClock clock;
};

TEST_F(PlayTuneTest, PlaysShowsTheTimeWaitsAndReleases) {
  buffer.setValue(0, 1, 26);
  buffer.setValue(0, 2, -26);
  audio.durationMs = 500;
  play();

  // ElementsAre checks order and count too, so an extra item or call fails the test. The length is
  // asked for twice in a whole run, though startLoadedSound alone asks once.
  EXPECT_THAT(console.items,
              ElementsAre(ConsoleItem{u"Playing..", false, kLightGrey},
                          ConsoleItem{u" OK", true, kLightGreen},
                          ConsoleItem{u"  Time: 00:00:01", true, kDarkGrey}));
  EXPECT_THAT(audio.calls, ElementsAre("load", "start 1", "duration 1",
                                       "duration 1", "release 1"));
  EXPECT_THAT(clock.sleeps, ElementsAre(756));

  // Built from the same samples, rate and bit depth, so the image handed to the output has to
  // equal what buildWavImage makes of them.
  WavImage expected(1, 0);
  buildWavImage(buffer, 44100, 8, expected);
  ASSERT_EQ(audio.loadedImages.size(), 1U);
  EXPECT_EQ(audio.loadedImages[0], expected);
}

// kInt64Max - 256 is the longest length whose sum with the slack still fits in int64_t; beyond it
// the wait stays at kInt64Max.
TEST_F(PlayTuneTest, SleepsOnceForTheLengthPlusTheSlack) {
  const struct {
    int64_t lengthMs;
    const char16_t* timeLine;
    int64_t waitMs;
  } cases[] = {
      {500, u"  Time: 00:00:01", 756},  // 22050 frames at 44100 Hz
      {1000, u"  Time: 00:00:02", 1256},
      {61200, u"  Time: 00:01:02", 61456},
      {999, u"  Time: 00:00:01", 1255},
      {0, u"  Time: 00:00:01", 256},
      {86399000, u"  Time: 00:00:00", 86399256},
      {kInt64Max - 256, u"  Time: 07:12:56", kInt64Max},
      {kInt64Max, u"  Time: 07:12:56", kInt64Max},  // held, not wrapped
  };
  for (const auto& c : cases) {
    // Fresh fakes hide the fixture's, so that items and sleeps from one case do not add to the
    // next.
    FakeConsole console;
    FakeAudioOutput audio;
    FakeClock clock;
    audio.durationMs = c.lengthMs;
    playTune(buffer, 44100, 8, console, audio, clock);
    ASSERT_EQ(console.items.size(), 3U) << c.lengthMs;
    EXPECT_EQ(console.items[2].text, c.timeLine) << c.lengthMs;
    EXPECT_THAT(clock.sleeps, ElementsAre(c.waitMs)) << c.lengthMs;
  }
}

// After the one sleep the wait goes on, a step at a time, until the output
// has played the sound to its end, for as long as the sound's position
// moves.
TEST_F(PlayTuneTest, WaitsOnUntilTheOutputHasPlayedTheSoundToItsEnd) {
  audio.durationMs = 500;
  // Three unfinished answers cost one step each and the fourth ends the wait without a sleep,
  // hence four questions but three steps. Position 30 comes twice: a single step without movement
  // is not yet a stall.
  audio.progress = {{10, false}, {20, false}, {30, false}, {30, true}};
  play();

  EXPECT_THAT(clock.sleeps,
              ElementsAre(756, kEndStepMs, kEndStepMs, kEndStepMs));
  EXPECT_EQ(audio.progressAsked, 4U);
  EXPECT_EQ(audio.calls.back(), "release 1");
}

TEST_F(PlayTuneTest, NoFurtherWaitForASoundPlayedToItsEnd) {
  audio.durationMs = 500;
  audio.progress = {{5, true}};
  play();

  EXPECT_THAT(clock.sleeps, ElementsAre(756));
}

// A sound held up (the program stopped and continued) is waited for as
// long as its position moves, however long that takes; the release comes
// only after its end.
TEST_F(PlayTuneTest, FollowsASoundThatMovesLongAfterItsLength) {
  audio.durationMs = 500;
  // Enough steps to last about three times the stall bound, each with a new position, so a wait
  // that counted total time instead of time without movement would give up early.
  const int steps = 3 * static_cast<int>(kEndStallMs / kEndStepMs);
  for (int step = 0; step < steps; ++step) {
    audio.progress.push_back({step, false});
  }
  audio.progress.push_back({steps, true});
  std::vector<std::string> callsAtTheEnd;
  // Copies the calls made so far when the count of questions reaches `steps`, one less than the
  // number of entries, to show that the release had not come by then.
  audio.onProgress = [&] {
    if (audio.progressAsked == audio.progress.size() - 1) {
      callsAtTheEnd = audio.calls;
    }
  };
  play();

  EXPECT_EQ(clock.sleeps.size(), static_cast<size_t>(steps) + 1);
  EXPECT_EQ(clock.now, 756U + static_cast<uint32_t>(steps * kEndStepMs));
  EXPECT_EQ(std::count(callsAtTheEnd.begin(), callsAtTheEnd.end(), "release 1"),
            0);
  EXPECT_EQ(audio.calls.back(), "release 1");
}

// A position that stands still (a server that stopped answering, a sink
// that takes nothing) is given up once it has stood for the bound.
TEST_F(PlayTuneTest, GivesUpOnASoundWhosePositionStandsStill) {
  // The stall is timed from the last change of position. In the second case the position moves
  // from 1 to 2 after one step, which adds that step to the full bound; in the third it moves from
  // 0 to 4 after two steps, which adds two.
  const struct {
    std::vector<SoundProgress> progress;
    uint32_t waitedMs;  // after the first sleep
  } cases[] = {
      {{{7, false}}, kEndStallMs},
      {{{1, false}, {2, false}, {2, false}}, kEndStallMs + kEndStepMs},
      {{{0, false}, {0, false}, {4, false}, {4, false}},
       kEndStallMs + 2 * kEndStepMs},
  };
  for (const auto& c : cases) {
    FakeConsole console;
    FakeAudioOutput audio;
    FakeClock clock;
    audio.durationMs = 500;
    audio.progress = c.progress;
    playTune(buffer, 44100, 8, console, audio, clock);
    EXPECT_EQ(clock.now, 756U + c.waitedMs) << c.progress.size();
    EXPECT_EQ(audio.calls.back(), "release 1");
  }
}

TEST_F(PlayTuneTest, RefusedLoadFailsWithoutTimeLineOrWait) {
  audio.loadSucceeds = false;
  play();

  EXPECT_THAT(console.items,
              ElementsAre(ConsoleItem{u"Playing..", false, kLightGrey},
                          ConsoleItem{u" FAIL", true, kLightRed}));
  // Without a sound there is nothing to start, measure or release, so the load stays the only
  // call.
  EXPECT_THAT(audio.calls, ElementsAre("load"));
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(PlayTuneTest, RefusedBitDepthHandsOverTheOneZeroByteImage) {
  audio.loadSucceeds = false;
  play(12);

  ASSERT_EQ(audio.loadedImages.size(), 1U);
  // The braces make a vector of one element with the value 0; parentheses would make an empty one.
  EXPECT_EQ(audio.loadedImages[0], std::vector<uint8_t>{0});
  EXPECT_EQ(console.screen(), "Playing.. FAIL\n");
}

}  // namespace
}  // namespace warblet
