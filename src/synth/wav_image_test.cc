/*
 * Checks two ways to a WAV image: buildWavImage() packs a filled sample buffer, and WavImageBlock
 * is reserved and then rendered straight from a tone plan. The first group pins header fields,
 * sample packing and refusals byte by byte. The second then uses the buffer's image as the
 * expected result for the plan's image, so its meaning rests on the first group passing.
 */
#include "synth/wav_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/reference_synthesis.h"

namespace warblet {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes one inner list per channel. The frame count comes from the first list, so there must be at
// least one channel and no later list may be longer than the first.
SampleBuffer bufferHolding(const std::vector<std::vector<int32_t>>& channels) {
  SampleBuffer buffer(static_cast<int32_t>(channels.size()),
                      static_cast<int64_t>(channels[0].size()));
  for (size_t c = 0; c < channels.size(); ++c) {
    for (size_t f = 0; f < channels[c].size(); ++f) {
      buffer.setValue(static_cast<int32_t>(c), static_cast<int64_t>(f),
                      channels[c][f]);
    }
  }
  return buffer;
}

// Reads a little-endian field whatever the byte order of the machine: 44 AC 00 00 gives 0xAC44,
// which is 44100. The offset must leave four bytes in the image.
uint32_t field32(const Bytes& image, size_t offset) {
  return uint32_t(image[offset]) | uint32_t(image[offset + 1]) << 8 |
         uint32_t(image[offset + 2]) << 16 | uint32_t(image[offset + 3]) << 24;
}

uint32_t field16(const Bytes& image, size_t offset) {
  return uint32_t(image[offset]) | uint32_t(image[offset + 1]) << 8;
}

// Skips the 44 header bytes, so the image must hold at least that many.
Bytes dataOf(const Bytes& image) {
  return Bytes(image.begin() + 44, image.end());
}

TEST(WavImageTest, ThreeSamplesGiveTheFortySevenByteImage) {
  const SampleBuffer buffer = bufferHolding({{0, 26, -26}});
  WavImage image(1, 0);
  ASSERT_TRUE(buildWavImage(buffer, 44100, 8, image));
  // The RIFF size is 0x27 = 39, the 47 bytes less the first 8. The three samples are offset by
  // 128: 0 becomes 0x80, 26 becomes 0x9A and -26 becomes 0x66.
  const Bytes expected = {
      0x52, 0x49, 0x46, 0x46, 0x27, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,
      0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
      0x44, 0xAC, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00,
      0x64, 0x61, 0x74, 0x61, 0x03, 0x00, 0x00, 0x00, 0x80, 0x9A, 0x66};
  EXPECT_EQ(image, expected);
}

// Header fields for several shapes: RIFF size, channels, rate, byte rate,
// block align, bits and data size all follow from the shape.
TEST(WavImageTest, HeaderFollowsTheShape) {
  struct Case {
    int32_t channels;
    int64_t frames;
    int32_t rate;
    int32_t bits;
    uint32_t byteRate;
    uint32_t blockAlign;
    uint32_t dataSize;
  };
  // Block align is channels times bytes per sample, and the other two follow from it: three 16-bit
  // channels give 6 bytes a frame, 6 * 8000 = 48000 bytes a second and 2 * 6 = 12 bytes of data.
  const Case cases[] = {
      {1, 1, 44100, 8, 44100, 1, 1},          // a tune without notes
      {1, 33076, 44100, 8, 44100, 1, 33076},  // the two-note tune
      {1, 5, 44100, 16, 88200, 2, 10},
      {2, 5, 44100, 8, 88200, 2, 10},
      {2, 3, 22050, 16, 88200, 4, 12},
      {1, 2, INT32_MAX, 8, 0x7FFFFFFF, 1, 2},
      {3, 2, 8000, 16, 48000, 6, 12},
  };
  for (const Case& c : cases) {
    const SampleBuffer buffer(c.channels, c.frames);
    WavImage image(1, 0);
    ASSERT_TRUE(buildWavImage(buffer, c.rate, c.bits, image)) << c.frames;
    ASSERT_EQ(image.size(), 44u + c.dataSize);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
    // The size leaves out the "RIFF" tag and itself, 8 of the 44 header bytes, hence 36 plus the
    // data.
    EXPECT_EQ(field32(image, 4), 36 + c.dataSize);
    EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 16), "WAVEfmt ");
    // The length of the format chunk's body, followed by format code 1, which is integer PCM.
    EXPECT_EQ(field32(image, 16), 16u);
    EXPECT_EQ(field16(image, 20), 1u);
    EXPECT_EQ(field16(image, 22), uint32_t(c.channels));
    EXPECT_EQ(field32(image, 24), uint32_t(c.rate));
    EXPECT_EQ(field32(image, 28), c.byteRate);
    EXPECT_EQ(field16(image, 32), c.blockAlign);
    EXPECT_EQ(field16(image, 34), uint32_t(c.bits));
    EXPECT_EQ(std::string(image.begin() + 36, image.begin() + 40), "data");
    EXPECT_EQ(field32(image, 40), c.dataSize);
  }
}

TEST(WavImageTest, SamplesKeepTheirLowBits) {
  // Values beyond the sample range wrap and are not clamped. At 8 bits, 128 is added and the low
  // byte kept: 128 becomes 256 and is stored as 0x00, and 1000 becomes 1128 = 0x468, stored as
  // 0x68. At 16 bits nothing is added and the low two bytes are stored, low byte first: 65541 =
  // 0x10005 becomes 05 00.
  const std::vector<int32_t> values = {
      0,    26,    -26,   -1,     127,   -128,      128,      -129,
      1000, -1000, 32767, -32768, 65541, INT32_MAX, INT32_MIN};
  WavImage eight(1, 0);
  ASSERT_TRUE(buildWavImage(bufferHolding({values}), 44100, 8, eight));
  EXPECT_EQ(dataOf(eight),
            (Bytes{0x80, 0x9A, 0x66, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0x68, 0x98,
                   0x7F, 0x80, 0x85, 0x7F, 0x80}));

  WavImage sixteen(1, 0);
  ASSERT_TRUE(buildWavImage(bufferHolding({values}), 44100, 16, sixteen));
  EXPECT_EQ(
      dataOf(sixteen),
      (Bytes{0x00, 0x00, 0x1A, 0x00, 0xE6, 0xFF, 0xFF, 0xFF, 0x7F, 0x00,
             0x80, 0xFF, 0x80, 0x00, 0x7F, 0xFF, 0xE8, 0x03, 0x18, 0xFC,
             0xFF, 0x7F, 0x00, 0x80, 0x05, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST(WavImageTest, ChannelsAreInterleavedFrameByFrame) {
  const SampleBuffer stereo = bufferHolding({{1, 2, 3}, {-1, -2, -3}});
  WavImage eight(1, 0);
  ASSERT_TRUE(buildWavImage(stereo, 44100, 8, eight));
  EXPECT_EQ(dataOf(eight), (Bytes{0x81, 0x7F, 0x82, 0x7E, 0x83, 0x7D}));

  WavImage sixteen(1, 0);
  ASSERT_TRUE(buildWavImage(stereo, 44100, 16, sixteen));
  EXPECT_EQ(dataOf(sixteen), (Bytes{0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0xFE,
                                    0xFF, 0x03, 0x00, 0xFD, 0xFF}));

  // An odd channel count as well: the first frame is 10, 20, 30 with 128 added, then comes the
  // second frame.
  const SampleBuffer three = bufferHolding({{10, 11}, {20, 21}, {30, 31}});
  WavImage image(1, 0);
  ASSERT_TRUE(buildWavImage(three, 44100, 8, image));
  EXPECT_EQ(dataOf(image), (Bytes{138, 148, 158, 139, 149, 159}));
}

// An image of several megabytes (on fresh storage of its own) is packed to
// its last byte, and an image that held a larger one before holds exactly
// the new one afterwards.
TEST(WavImageTest, LargeImagesArePackedThroughoutAndReplaceWhatWasThere) {
  constexpr int64_t kFrames = int64_t{3} << 20;
  SampleBuffer stereo(2, kFrames);
  for (int64_t f = 0; f < kFrames; ++f) {
    // The channels run in opposite directions, so swapped channels or a shifted frame would show.
    // Beyond 16 bits the values wrap, which the masks below allow for.
    stereo.setValue(0, f, static_cast<int32_t>(f));
    stereo.setValue(1, f, static_cast<int32_t>(-f));
  }
  WavImage image(1, 0);
  ASSERT_TRUE(buildWavImage(stereo, 44100, 16, image));
  ASSERT_EQ(image.size(), static_cast<size_t>(44 + kFrames * 4));
  EXPECT_EQ(field32(image, 40), static_cast<uint32_t>(kFrames * 4));
  // Mismatches are counted and checked once, so a packing error gives one failure instead of
  // millions.
  int64_t wrongFrames = 0;
  for (int64_t f = 0; f < kFrames; ++f) {
    const size_t at = static_cast<size_t>(44 + f * 4);
    wrongFrames +=
        field16(image, at) != (static_cast<uint32_t>(f) & 0xFFFF) ||
        field16(image, at + 2) != (static_cast<uint32_t>(-f) & 0xFFFF);
  }
  EXPECT_EQ(wrongFrames, 0);

  // Reuses the image that held over 12 million bytes; stale size fields or leftover data would
  // show in the checks that follow.
  ASSERT_TRUE(buildWavImage(bufferHolding({{0, 26, -26}}), 44100, 8, image));
  EXPECT_EQ(image.size(), 47U);
  EXPECT_EQ(field32(image, 4), 39U);
  EXPECT_EQ(dataOf(image), (Bytes{0x80, 0x9A, 0x66}));
}

// What the header cannot describe leaves the image as it was: one zero byte.
TEST(WavImageTest, RefusedImagesStayOneZeroByte) {
  struct Case {
    const char* what;
    int32_t channels;
    int32_t rate;
    int32_t bits;
  };
  // The last two rows overflow header fields: 2 * 2 * INT32_MAX is 8589934588 bytes a second, too
  // much for 32 bits, and 32768 * 2 = 65536 is one more than a 16-bit block align can hold.
  const Case cases[] = {
      {"0 bits", 1, 44100, 0},
      {"12 bits", 1, 44100, 12},
      {"24 bits", 1, 44100, 24},
      {"32 bits", 1, 44100, 32},
      {"-8 bits", 1, 44100, -8},
      {"rate 0", 1, 0, 8},
      {"negative rate", 1, -44100, 8},
      {"byte rate beyond 32 bits", 2, INT32_MAX, 16},
      {"block align beyond 16 bits", 32768, 44100, 16},
  };
  for (const Case& c : cases) {
    const SampleBuffer buffer(c.channels, 3);
    WavImage image(1, 0);
    EXPECT_FALSE(buildWavImage(buffer, c.rate, c.bits, image)) << c.what;
    EXPECT_EQ(image, Bytes{0}) << c.what;
  }
  // The largest block align still fits.
  WavImage widest(1, 0);
  // 65535 channels of one byte fill both 16-bit fields exactly, and the byte rate of 2890093500
  // still fits in 32 bits.
  ASSERT_TRUE(buildWavImage(SampleBuffer(65535, 1), 44100, 8, widest));
  EXPECT_EQ(field16(widest, 22), 0xFFFFu);
  EXPECT_EQ(field16(widest, 32), 0xFFFFu);
}

}  // namespace
}  // namespace warblet

namespace warblet {
namespace {

// The image made straight from a plan is the image of the buffer that
// appendTone() fills with the same tones, header and all.
TEST(WavImageBlockTest, IsTheImageOfTheSameTonesInABuffer) {
  struct Note {
    const char16_t* name;
    int32_t ms;
    int32_t octave;
  };
  // The mix covers a rest between tones, a tone of 0 ms, which adds no frames but sets the last
  // value to 0, and a sharp. Together they make 1 + 16934 + 529 + 4234 + 0 + 2205 = 23903 frames.
  const Note notes[] = {{u"A", 384, 1},
                        {u"-", 12, 1},
                        {u"C", 96, 2},
                        {u"E", 0, 1},
                        {u"#F", 50, 3}};
  // Buffer and plan both start at one frame, so equal tones keep their frame counts equal.
  SampleBuffer buffer(1, 1);
  TonePlan plan(44100, 8);
  for (const Note& note : notes) {
    ASSERT_TRUE(
        appendTone(buffer, {0.1F, 44100, 8}, note.ms, note.name, note.octave));
    ASSERT_TRUE(planTone(plan, 0.1F, note.ms, note.name, note.octave));
  }
  WavImage expected;
  ASSERT_TRUE(buildWavImage(buffer, 44100, 8, expected));
  WavImageBlock image;
  ASSERT_TRUE(reserveWavImage(plan.frameCount(), 44100, image));
  // Allowing several threads also checks that sharing out the work leaves the bytes unchanged.
  ASSERT_TRUE(renderWavImage(plan, 3, image));
  EXPECT_EQ(std::vector<uint8_t>(image.data(), image.data() + image.size()),
            expected);
}

TEST(WavImageBlockTest, RefusesWhatTheBufferImageRefuses) {
  WavImageBlock image;
  EXPECT_FALSE(
      reserveWavImage(kMaxWavImageSize - kWavHeaderSize + 1, 44100, image));
  // Here the size is small and the rate of 0 alone causes the refusal.
  EXPECT_FALSE(reserveWavImage(10, 0, image));
  // Still empty after both refusals: a failed reservation leaves its target as it was.
  EXPECT_EQ(image.size(), 0U);
#if defined(__EMSCRIPTEN__)
  // The browser's heap ends at 2 GiB, with the program in it: the largest
  // image cannot be had there, and is refused as the player refuses it.
  EXPECT_FALSE(
      reserveWavImage(kMaxWavImageSize - kWavHeaderSize, 44100, image));
  EXPECT_EQ(image.size(), 0U);
  return;
#endif
  // The largest image is only reserved, never touched.
  EXPECT_TRUE(reserveWavImage(kMaxWavImageSize - kWavHeaderSize, 44100, image));
  EXPECT_EQ(image.size(), size_t(kMaxWavImageSize));
  // Reads only header bytes; going through the data would make the system supply pages for the
  // whole image.
  EXPECT_EQ(std::string(image.data(), image.data() + 4), "RIFF");
}

TEST(WavImageBlockTest, TakesOnlyAPlanOfItsOwnLength) {
  TonePlan plan(44100, 8);
  ASSERT_TRUE(planTone(plan, 0.1F, 10, u"A", 1));
  WavImageBlock image;
  // One frame more than the plan makes, so the lengths differ while the depth is right.
  ASSERT_TRUE(reserveWavImage(plan.frameCount() + 1, 44100, image));
  EXPECT_FALSE(renderWavImage(plan, 1, image));
  TonePlan sixteenBit(44100, 16);
  ASSERT_TRUE(planTone(sixteenBit, 0.1F, 10, u"A", 1));
  // Reserved at exactly this plan's length, which leaves the 16-bit depth as the only ground for
  // refusing it.
  ASSERT_TRUE(reserveWavImage(sixteenBit.frameCount(), 44100, image));
  EXPECT_FALSE(renderWavImage(sixteenBit, 1, image));
}

}  // namespace
}  // namespace warblet
