#include "synth/pcm_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace warblet {
namespace {

std::vector<uint8_t> streamed(const TonePlan& plan, int32_t repeat) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(streamPcm(plan, repeat, [&](const uint8_t* data, size_t size) {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }));
  return bytes;
}

struct Tone {
  int64_t k;
  double pitch;
  int32_t amplitude;
};

TonePlan planOf(const std::vector<Tone>& tones, int32_t rate, int32_t bits) {
  TonePlan plan(rate, bits);
  for (const Tone& tone : tones)
    plan.addTone(tone.k, tone.pitch, tone.amplitude);
  return plan;
}

const std::vector<std::vector<Tone>> kTunes = {
    {},
    {{22050, 523, 26}, {11025, 587, 26}},
    {{441, 0, 0}, {70000, 440, 26}, {3, 880, 26}},  // a rest first
    {{100000, 1047, 26}, {5000, 0, 0}},             // a rest last
    {{1, 440, 26}, {1, 440, 26}, {40000, 262, 26}},
};

// In the player's own shape the bytes are those of the player's renderer,
// pieces and silences and the tune's last frame alike.
TEST(PcmRenderTest, ThePlayersShapeIsThePlayersBytes) {
  for (const std::vector<Tone>& tones : kTunes) {
    const TonePlan plan = planOf(tones, 44100, 8);
    std::vector<uint8_t> expected(static_cast<size_t>(plan.frameCount()));
    renderPcm8(plan, expected.data(), 1);
    EXPECT_EQ(streamed(plan, 1), expected) << tones.size() << " tones";
  }
}

// Played N times: the plan of the tones given N times over.
TEST(PcmRenderTest, ARepeatIsTheTunePlannedThatManyTimes) {
  for (const std::vector<Tone>& tones : kTunes) {
    for (const int32_t bits : {8, 16}) {
      std::vector<Tone> thrice;
      for (int i = 0; i < 3; ++i) {
        thrice.insert(thrice.end(), tones.begin(), tones.end());
      }
      const TonePlan once = planOf(tones, 48000, bits);
      EXPECT_EQ(streamed(once, 3), streamed(planOf(thrice, 48000, bits), 1))
          << tones.size() << " tones, " << bits << " bits";
      EXPECT_EQ(repeatedFrameCount(once.frameCount(), 3),
                planOf(thrice, 48000, bits).frameCount());
    }
  }
  EXPECT_EQ(repeatedFrameCount(1, 100000), 1);
  EXPECT_EQ(repeatedFrameCount(INT64_MAX / 2, 3), INT64_MAX);
}

// Values beyond a sample's range are clipped at its ends, never wrapped; a
// refusing sink stops the stream; a depth other than 8 or 16 is refused.
TEST(PcmRenderTest, LoudValuesAreClippedAndTheStreamStops) {
  const TonePlan loud8 = planOf({{4410, 441, 1000}}, 44100, 8);
  const std::vector<uint8_t> bytes8 = streamed(loud8, 1);
  EXPECT_EQ(bytes8[25], 255);  // a quarter period: the crest
  EXPECT_EQ(bytes8[75], 0);    // the trough
  const TonePlan loud16 = planOf({{4410, 441, 100000}}, 44100, 16);
  const std::vector<uint8_t> bytes16 = streamed(loud16, 1);
  EXPECT_EQ(bytes16[50], 0xFF);
  EXPECT_EQ(bytes16[51], 0x7F);
  EXPECT_EQ(bytes16[150], 0x00);
  EXPECT_EQ(bytes16[151], 0x80);
  int pieces = 0;
  EXPECT_FALSE(streamPcm(planOf({{200000, 440, 26}}, 44100, 8), 2,
                         [&](const uint8_t*, size_t) { return ++pieces < 2; }));
  EXPECT_EQ(pieces, 2);
  EXPECT_FALSE(streamPcm(TonePlan(44100, 24), 1,
                         [](const uint8_t*, size_t) { return true; }));
}

}  // namespace
}  // namespace warblet
