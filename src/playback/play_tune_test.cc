/*
 * Checks the time line's text and the whole playback sequence against fakes that record console
 * items, audio calls and sleeps, so nothing really plays or waits. A run announces itself, hands a
 * WAV image to the audio output and, on success, shows the time line, sleeps once and releases the
 * sound. The fake's durationMs, not the buffer, sets the length, and loadSucceeds picks the
 * failure path.
 */
#include "playback/play_tune.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "synth/wav_image.h"
#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

using testing::ElementsAre;

constexpr int32_t kLightGrey = 7;
constexpr int32_t kDarkGrey = 8;
constexpr int32_t kLightGreen = 10;
constexpr int32_t kLightRed = 12;
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Milliseconds are cut to whole seconds before one is added: 61200 gives 61, then 62, shown as
// 00:01:02. At 86399000 the sum is 86400, a full day, so the time is back at zero. Negative
// lengths count as 0.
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

  EXPECT_THAT(console.items,
              ElementsAre(ConsoleItem{u"Playing..", false, kLightGrey},
                          ConsoleItem{u" OK", true, kLightGreen},
                          ConsoleItem{u"  Time: 00:00:01", true, kDarkGrey}));
  // The list is matched in full, so an extra, missing or reordered call fails, the second length
  // query included.
  EXPECT_THAT(audio.calls, ElementsAre("load", "start 1", "duration 1",
                                       "duration 1", "release 1"));
  EXPECT_THAT(clock.sleeps, ElementsAre(756));

  // Built from the same buffer by the same function, so this compares what was handed over, not
  // the WAV layout itself.
  WavImage expected(1, 0);
  buildWavImage(buffer, 44100, 8, expected);
  ASSERT_EQ(audio.loadedImages.size(), 1U);
  EXPECT_EQ(audio.loadedImages[0], expected);
}

// The slack is 256 ms. kInt64Max - 256 is the longest length whose sum still fits; beyond it the
// wait stays at kInt64Max.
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
    // These hide the fixture's fakes, so each case starts with empty records.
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

TEST_F(PlayTuneTest, RefusedLoadFailsWithoutTimeLineOrWait) {
  audio.loadSucceeds = false;
  play();

  EXPECT_THAT(console.items,
              ElementsAre(ConsoleItem{u"Playing..", false, kLightGrey},
                          ConsoleItem{u" FAIL", true, kLightRed}));
  EXPECT_THAT(audio.calls, ElementsAre("load"));
  EXPECT_TRUE(clock.sleeps.empty());
}

// A depth of 12 still reaches the load call, which the fake is told to refuse.
TEST_F(PlayTuneTest, RefusedBitDepthHandsOverTheOneZeroByteImage) {
  audio.loadSucceeds = false;
  play(12);

  ASSERT_EQ(audio.loadedImages.size(), 1U);
  EXPECT_EQ(audio.loadedImages[0], std::vector<uint8_t>{0});
  EXPECT_EQ(console.screen(), "Playing.. FAIL\n");
}

}  // namespace
}  // namespace warblet
