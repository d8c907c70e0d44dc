/*
 * Plans short tunes at 44100 Hz with planTone() and reads back the frame count, the sounding tones
 * and the flag for the last frame.
 */
#include "synth/tone_plan.h"

#include <gtest/gtest.h>

namespace warblet {
namespace {

TEST(TonePlanTest, PlansWhatAppendToneWouldAppend) {
  NoteFrequencyTable table;
  TonePlan plan(44100, 8);
  EXPECT_EQ(plan.frameCount(), 1);
  ASSERT_TRUE(planTone(table, plan, 0.1F, 384, u"A", 1));  // k = 16934
  ASSERT_TRUE(planTone(table, plan, 0.0F, 12, u"-", 1));   // silent: 529
  ASSERT_TRUE(planTone(table, plan, 0.1F, 192, u"C", 2));  // k = 8467
  // Octave 0 multiplies the pitch to 0, so this tone adds 4410 frames but no entry.
  ASSERT_TRUE(planTone(table, plan, 0.1F, 100, u"E", 0));  // octave 0: 4410
  EXPECT_EQ(plan.frameCount(), 1 + 16934 + 529 + 8467 + 4410);
  ASSERT_EQ(plan.tones().size(), 2U);
  const PlannedTone& a = plan.tones()[0];
  EXPECT_EQ(a.start, 0);
  EXPECT_EQ(a.frames, 16934);
  EXPECT_EQ(a.pitch, 440.0);
  EXPECT_EQ(a.amplitude, 26);
  const PlannedTone& c = plan.tones()[1];
  // The rest has no entry of its own, yet its 529 frames push this start to 17463.
  EXPECT_EQ(c.start, 16934 + 529);
  EXPECT_EQ(c.frames, 8467);
  EXPECT_EQ(c.pitch, 523.0);
  EXPECT_FALSE(plan.endsInSound());  // the silent tone decides the last frame
}

TEST(TonePlanTest, TheLastToneDecidesTheLastFrame) {
  NoteFrequencyTable table;
  TonePlan plan(44100, 8);
  ASSERT_TRUE(planTone(table, plan, 0.1F, 10, u"A", 1));
  EXPECT_TRUE(plan.endsInSound());
  // A tone of 0 frames writes only its value 0, on the last frame.
  ASSERT_TRUE(planTone(table, plan, 0.1F, 0, u"B", 1));
  EXPECT_FALSE(plan.endsInSound());
  EXPECT_EQ(plan.tones().size(), 1U);
}

TEST(TonePlanTest, ANameNotInTheTablePlansNothing) {
  NoteFrequencyTable table;
  TonePlan plan(44100, 8);
  ASSERT_TRUE(planTone(table, plan, 0.1F, 10, u"A", 1));
  for (const char16_t* name : {u"X", u"c", u",C", u""}) {
    EXPECT_FALSE(planTone(table, plan, 0.1F, 500, name, 1));
  }
  // 441 frames are the 10 ms A; a refused name that still counted would have added 22050 for its
  // 500 ms.
  EXPECT_EQ(plan.frameCount(), 1 + 441);
  EXPECT_EQ(plan.tones().size(), 1U);
  EXPECT_TRUE(plan.endsInSound());
}

}  // namespace
}  // namespace warblet
