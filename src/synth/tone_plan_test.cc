#include "synth/tone_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace warblet {
namespace {

std::vector<PlannedTone> tonesFrom(const TonePlan& plan, int64_t frame) {
  std::vector<PlannedTone> tones;
  TonePlan::Reader reader = plan.tonesFrom(frame);
  PlannedTone tone{};
  while (reader.next(tone)) tones.push_back(tone);
  return tones;
}

std::vector<PlannedTone> allTones(const TonePlan& plan) {
  return tonesFrom(plan, 0);
}

TEST(TonePlanTest, PlansWhatAppendToneWouldAppend) {
  TonePlan plan(44100, 8);
  EXPECT_EQ(plan.frameCount(), 1);
  ASSERT_TRUE(planTone(plan, 0.1F, 384, u"A", 1));  // k = 16934
  ASSERT_TRUE(planTone(plan, 0.0F, 12, u"-", 1));   // silent: 529
  ASSERT_TRUE(planTone(plan, 0.1F, 192, u"C", 2));  // k = 8467
  ASSERT_TRUE(planTone(plan, 0.1F, 100, u"E", 0));  // octave 0: 4410
  EXPECT_EQ(plan.frameCount(), 1 + 16934 + 529 + 8467 + 4410);
  const std::vector<PlannedTone> tones = allTones(plan);
  ASSERT_EQ(tones.size(), 2U);
  const PlannedTone& a = tones[0];
  EXPECT_EQ(a.start, 0);
  EXPECT_EQ(a.frames, 16934);
  EXPECT_EQ(a.pitch, 440.0);
  EXPECT_EQ(a.amplitude, 26);
  const PlannedTone& c = tones[1];
  EXPECT_EQ(c.start, 16934 + 529);
  EXPECT_EQ(c.frames, 8467);
  EXPECT_EQ(c.pitch, 523.0);
  EXPECT_FALSE(plan.endsInSound());  // the silent tone decides the last frame
}

TEST(TonePlanTest, TheLastToneDecidesTheLastFrame) {
  TonePlan plan(44100, 8);
  ASSERT_TRUE(planTone(plan, 0.1F, 10, u"A", 1));
  EXPECT_TRUE(plan.endsInSound());
  // A tone of 0 frames writes only its value 0, on the last frame.
  ASSERT_TRUE(planTone(plan, 0.1F, 0, u"B", 1));
  EXPECT_FALSE(plan.endsInSound());
  EXPECT_EQ(allTones(plan).size(), 1U);
}

TEST(TonePlanTest, ANameNotInTheTablePlansNothing) {
  TonePlan plan(44100, 8);
  ASSERT_TRUE(planTone(plan, 0.1F, 10, u"A", 1));
  for (const char16_t* name : {u"X", u"c", u",C", u""}) {
    EXPECT_FALSE(planTone(plan, 0.1F, 500, name, 1));
  }
  EXPECT_EQ(plan.frameCount(), 1 + 441);
  EXPECT_EQ(allTones(plan).size(), 1U);
  EXPECT_TRUE(plan.endsInSound());
}

bool sameTone(const PlannedTone& a, const PlannedTone& b) {
  return a.start == b.start && a.frames == b.frames && a.pitch == b.pitch &&
         a.amplitude == b.amplitude;
}

// The compact plan against the plain list it stands for: tones of a few
// kinds and of more kinds than it keeps (each then carries its own), with
// silences of every size between them, read back whole and from frames all
// over the tune.
TEST(TonePlanTest, ReadsBackEveryToneFromAnyFrame) {
  std::mt19937_64 random(7);
  for (const int kinds : {3, 40000}) {
    TonePlan plan(44100, 8);
    std::vector<PlannedTone> expected;
    for (int t = 0; t < 60000; ++t) {
      const int kind =
          static_cast<int>(random() % static_cast<uint64_t>(kinds));
      const int64_t frames = 1 + kind % 997 + (t % 5000 == 0 ? 100000000 : 0);
      const double pitch = kind == 1 ? -3.0 : 200.0 + kind;
      const int32_t amplitude = kind % 7 == 3 ? -26 : 26;
      if (random() % 4 == 0) {
        // A rest, or a tone that cannot sound: silence before the next.
        const int64_t silent = static_cast<int64_t>(random() % 70000);
        plan.addTone(silent, 0.0, 26);
      }
      expected.push_back({plan.frameCount() - 1, frames, pitch, amplitude});
      plan.addTone(frames, pitch, amplitude);
    }
    ASSERT_EQ(plan.toneCount(), expected.size());
    const std::vector<PlannedTone> read = allTones(plan);
    ASSERT_EQ(read.size(), expected.size());
    EXPECT_TRUE(
        std::equal(read.begin(), read.end(), expected.begin(), sameTone));
    for (int probe = 0; probe < 200; ++probe) {
      const int64_t frame = static_cast<int64_t>(
          random() % static_cast<uint64_t>(plan.frameCount()));
      const std::vector<PlannedTone> from = tonesFrom(plan, frame);
      // The first tone that decides `frame` or a later one is among them,
      // with everything after it, and nothing read starts after it.
      const auto first = std::find_if(expected.begin(), expected.end(),
                                      [&](const PlannedTone& tone) {
                                        return tone.start + tone.frames > frame;
                                      });
      const auto count = static_cast<size_t>(expected.end() - first);
      ASSERT_GE(from.size(), count);
      ASSERT_LE(from.size() - count, kTonesPerMark);
      EXPECT_TRUE(std::equal(from.end() - static_cast<std::ptrdiff_t>(count),
                             from.end(), first, sameTone));
    }
    // A few bytes a tone, whatever the kinds.
    EXPECT_LT(plan.heldBytes(), expected.size() * (kinds < 10 ? 4 : 20));
  }
}

}  // namespace
}  // namespace warblet
