#include "platform/wav_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace warblet {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds RIFF images piece by piece, with sizes written as given, so that a
// test can state sizes that do not match the bytes that follow.
class ImageBuilder {
 public:
  ImageBuilder& text(const std::string& ascii) {
    bytes_.insert(bytes_.end(), ascii.begin(), ascii.end());
    return *this;
  }
  ImageBuilder& le16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  ImageBuilder& le32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes_.push_back(static_cast<uint8_t>(value >> shift));
    }
    return *this;
  }
  ImageBuilder& fill(size_t count, uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
  }
  // "RIFF", a RIFF size (not checked by the walk) and "WAVE".
  ImageBuilder& riffHeader() { return text("RIFF").le32(0).text("WAVE"); }
  ImageBuilder& chunkHeader(const std::string& id, uint32_t size) {
    return text(id).le32(size);
  }
  // A 16-byte "fmt " chunk: PCM, 1 channel, 44100 Hz, 8 bits.
  ImageBuilder& monoFormat() {
    return chunkHeader("fmt ", 16)
        .le16(1)
        .le16(1)
        .le32(44100)
        .le32(44100)
        .le16(1)
        .le16(8);
  }
  // A "data" chunk holding `count` bytes counting up from 0x80.
  ImageBuilder& data(uint32_t count) {
    chunkHeader("data", count);
    for (uint32_t i = 0; i < count; ++i) {
      bytes_.push_back(static_cast<uint8_t>(0x80 + i));
    }
    return *this;
  }
  Bytes build() const { return bytes_; }

 private:
  Bytes bytes_;
};

struct LoadCase {
  const char* name;
  Bytes image;
  bool accepted;
  size_t dataOffset = 0;
  size_t dataSize = 0;
};

class FindWavChunksTest : public testing::TestWithParam<LoadCase> {};

TEST_P(FindWavChunksTest, FollowsTheChunkWalk) {
  const LoadCase& c = GetParam();
  // A copy of exactly the image's length, so that a read past its end is
  // caught by the address sanitizer.
  const Bytes image = c.image;
  const std::optional<WavLayout> layout =
      findWavChunks(image.data(), image.size());
  ASSERT_EQ(layout.has_value(), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(layout->dataOffset, c.dataOffset);
    EXPECT_EQ(layout->dataSize, c.dataSize);
  }
}

ImageBuilder standard(uint32_t dataBytes) {
  return ImageBuilder().riffHeader().monoFormat().data(dataBytes);
}

INSTANTIATE_TEST_SUITE_P(
    LoadRules, FindWavChunksTest,
    testing::Values(
        LoadCase{"StandardImage", standard(3).build(), true, 44, 3},
        LoadCase{"OneSampleByte", standard(1).build(), true, 44, 1},
        LoadCase{"EmptyDataChunk", standard(0).build(), true, 44, 0},
        LoadCase{"BytesAfterTheDataAreIgnored", standard(3).fill(5, 0).build(),
                 true, 44, 3},
        LoadCase{"FormTypeIsNotChecked",
                 ImageBuilder()
                     .text("RIFF")
                     .le32(0)
                     .text("AVI ")
                     .monoFormat()
                     .data(2)
                     .build(),
                 true, 44, 2},
        LoadCase{"NotRiff",
                 ImageBuilder()
                     .text("RIFX")
                     .le32(0)
                     .text("WAVE")
                     .monoFormat()
                     .data(3)
                     .build(),
                 false},
        LoadCase{"LowerCaseRiff",
                 ImageBuilder()
                     .text("riff")
                     .le32(0)
                     .text("WAVE")
                     .monoFormat()
                     .data(3)
                     .build(),
                 false},
        LoadCase{"OneZeroByte", Bytes{0}, false},
        LoadCase{"Empty", Bytes{}, false},
        LoadCase{"RiffAlone", ImageBuilder().text("RIFF").build(), false},
        LoadCase{"HeaderWithoutChunks", ImageBuilder().riffHeader().build(),
                 false},
        LoadCase{"FourByteChunkBeforeFormat",
                 ImageBuilder()
                     .riffHeader()
                     .chunkHeader("junk", 4)
                     .fill(4, 0xEE)
                     .monoFormat()
                     .data(3)
                     .build(),
                 true, 56, 3},
        LoadCase{"OddChunkSizeIsNotRoundedUp",
                 ImageBuilder()
                     .riffHeader()
                     .chunkHeader("LIST", 3)
                     .fill(3, 0xEE)
                     .monoFormat()
                     .data(3)
                     .build(),
                 true, 55, 3},
        LoadCase{"PadByteAfterOddChunkMisleadsTheWalk",
                 ImageBuilder()
                     .riffHeader()
                     .chunkHeader("LIST", 3)
                     .fill(4, 0xEE)
                     .monoFormat()
                     .data(3)
                     .build(),
                 false},
        LoadCase{"OddFormatChunk",
                 ImageBuilder()
                     .riffHeader()
                     .chunkHeader("fmt ", 17)
                     .le16(1)
                     .le16(1)
                     .le32(44100)
                     .le32(44100)
                     .le16(1)
                     .le16(8)
                     .fill(1, 0)
                     .data(3)
                     .build(),
                 true, 45, 3},
        LoadCase{"ChunkBetweenFormatAndData",
                 ImageBuilder()
                     .riffHeader()
                     .monoFormat()
                     .chunkHeader("fact", 4)
                     .le32(3)
                     .data(3)
                     .build(),
                 true, 56, 3},
        LoadCase{"DataMissing",
                 ImageBuilder().riffHeader().monoFormat().build(), false},
        LoadCase{"DataMissingAfterOtherChunks",
                 ImageBuilder()
                     .riffHeader()
                     .monoFormat()
                     .chunkHeader("LIST", 2)
                     .fill(2, 0)
                     .build(),
                 false},
        LoadCase{"DataBeforeFormatIsNotFound",
                 ImageBuilder().riffHeader().data(3).monoFormat().build(),
                 false},
        LoadCase{"FormatMissing", ImageBuilder().riffHeader().data(3).build(),
                 false},
        LoadCase{"ChunkHeaderRunsPastTheEnd",
                 ImageBuilder().riffHeader().monoFormat().text("dat").build(),
                 false},
        LoadCase{"DataHeaderCutShort",
                 ImageBuilder()
                     .riffHeader()
                     .monoFormat()
                     .text("data")
                     .le16(3)
                     .build(),
                 false},
        LoadCase{"SkippedChunkRunsPastTheEnd",
                 ImageBuilder()
                     .riffHeader()
                     .chunkHeader("junk", 0xFFFFFFFF)
                     .monoFormat()
                     .data(3)
                     .build(),
                 false},
        LoadCase{"DataSizePastTheEnd",
                 ImageBuilder()
                     .riffHeader()
                     .monoFormat()
                     .chunkHeader("data", 4)
                     .fill(3, 0x80)
                     .build(),
                 false},
        LoadCase{"HugeDataSize",
                 ImageBuilder()
                     .riffHeader()
                     .monoFormat()
                     .chunkHeader("data", 0xFFFFFFFF)
                     .fill(3, 0x80)
                     .build(),
                 false},
        LoadCase{"FormatTooSmall",
                 ImageBuilder()
                     .riffHeader()
                     .chunkHeader("fmt ", 14)
                     .le16(1)
                     .le16(1)
                     .le32(44100)
                     .le32(44100)
                     .le16(1)
                     .data(3)
                     .build(),
                 false},
        LoadCase{"FormatFieldsCutShort",
                 ImageBuilder()
                     .riffHeader()
                     .chunkHeader("fmt ", 16)
                     .le16(1)
                     .le16(1)
                     .le32(44100)
                     .build(),
                 false},
        LoadCase{"FormatSizePastTheEnd",
                 ImageBuilder()
                     .riffHeader()
                     .chunkHeader("fmt ", 0xFFFFFFF0)
                     .le16(1)
                     .le16(1)
                     .le32(44100)
                     .le32(44100)
                     .le16(1)
                     .le16(8)
                     .data(3)
                     .build(),
                 false}),
    [](const testing::TestParamInfo<LoadCase>& info) {
      return std::string(info.param.name);
    });

TEST(FindWavChunks, EveryShortenedImageIsRefused) {
  const Bytes whole = ImageBuilder()
                          .riffHeader()
                          .chunkHeader("LIST", 5)
                          .fill(5, 0)
                          .monoFormat()
                          .data(9)
                          .build();
  ASSERT_TRUE(findWavChunks(whole.data(), whole.size()).has_value());
  for (size_t length = 0; length < whole.size(); ++length) {
    const Bytes prefix(whole.begin(), whole.begin() + length);
    EXPECT_FALSE(findWavChunks(prefix.data(), prefix.size()).has_value())
        << "length " << length;
  }
}

TEST(FindWavChunks, ReadsTheFormatFieldsLittleEndian) {
  const Bytes image = ImageBuilder()
                          .riffHeader()
                          .chunkHeader("fmt ", 16)
                          .le16(0x0301)
                          .le16(0x0102)
                          .le32(0x12345678)
                          .le32(0x9ABCDEF0)
                          .le16(0x0A0B)
                          .le16(0x1810)
                          .data(0)
                          .build();
  const std::optional<WavLayout> layout =
      findWavChunks(image.data(), image.size());
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->format.formatCode, 0x0301);
  EXPECT_EQ(layout->format.channels, 0x0102);
  EXPECT_EQ(layout->format.sampleRate, 0x12345678U);
  EXPECT_EQ(layout->format.byteRate, 0x9ABCDEF0U);
  EXPECT_EQ(layout->format.blockAlign, 0x0A0B);
  EXPECT_EQ(layout->format.bitsPerSample, 0x1810);
}

struct DurationCase {
  size_t dataSize;
  uint16_t channels;
  uint16_t bits;
  uint32_t rate;
  int64_t expectedMs;
};

TEST(WavDurationMs, FloorsFramesOverRate) {
  const DurationCase cases[] = {
      {22050, 1, 8, 44100, 500},
      {44100, 1, 8, 44100, 1000},
      {2698920, 1, 8, 44100, 61200},
      {44099, 1, 8, 44100, 999},
      {1, 1, 8, 44100, 0},
      {176400, 2, 16, 44100, 1000},
      {176403, 2, 16, 44100, 1000},  // a partial frame counts for nothing
      {3, 1, 16, 1000, 1},
      {44100, 1, 12, 44100, 1000},  // 12 bits count as one byte
      {0xFFFFFFFF, 1, 8, 1, 4294967295000},
      {44100, 1, 4, 44100, 0},  // fewer than 8 bits: no divisor
      {44100, 0, 8, 44100, 0},
      {44100, 1, 8, 0, 0},
      // The largest size: saturated where size_t has 64 bits; where it has
      // 32 (the web build), exact.
      {std::numeric_limits<size_t>::max(), 1, 8, 1,
       sizeof(size_t) == 8 ? std::numeric_limits<int64_t>::max()
                           : int64_t{4294967295000}},
  };
  for (const DurationCase& c : cases) {
    WavLayout layout;
    layout.dataSize = c.dataSize;
    layout.format.channels = c.channels;
    layout.format.bitsPerSample = c.bits;
    layout.format.sampleRate = c.rate;
    EXPECT_EQ(wavDurationMs(layout), c.expectedMs)
        << c.dataSize << " bytes, " << c.channels << " channels, " << c.bits
        << " bits, " << c.rate << " Hz";
  }
}

}  // namespace
}  // namespace warblet
