/*
 * Pins down the reading, sizing and writing of RIFF/WAVE images by comparing results with figures
 * written out in tables. ImageBuilder assembles images byte by byte for the reading tests, which
 * pass them to findWavChunks() and compare the layout or expect a refusal. The duration and size
 * tests need no image: they feed hand-made numbers to the arithmetic, up to the points where it
 * truncates or saturates. The header tests close the circle by giving what wavHeader() wrote back
 * to the chunk walk. The tests share no state, so their order does not matter.
 */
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
  // Appends the characters alone, with no NUL and no length, so a text shorter than four
  // characters leaves a chunk id cut short. Like the other appending methods it returns the
  // builder itself, which lets calls be chained in the order of the bytes.
  ImageBuilder& text(const std::string& ascii) {
    bytes_.insert(bytes_.end(), ascii.begin(), ascii.end());
    return *this;
  }
  // Low byte first, so 0x0301 is stored as 01 03. The bytes are split here without putLe16(), so a
  // wrong byte order in the code under test cannot cancel itself out.
  ImageBuilder& le16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  ImageBuilder& le32(uint32_t value) {
    // Shifts of 0, 8, 16 and 24 emit the lowest byte first: 0x12345678 becomes 78 56 34 12.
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
  // Writes the 8 header bytes only, provided `id` has four characters. The body is up to the
  // caller and may be shorter or longer than `size`, which is how the refused images are made.
  ImageBuilder& chunkHeader(const std::string& id, uint32_t size) {
    return text(id).le32(size);
  }
  // A 16-byte "fmt " chunk: PCM, 1 channel, 44100 Hz, 8 bits.
  ImageBuilder& monoFormat() {
    // Adds 24 bytes: 8 of header and 16 of fields. Placed right after the 12-byte RIFF header it
    // ends at offset 36, so a data chunk that follows has its first sample at 44. The second 44100
    // is the byte rate, equal to the sample rate because a frame is one byte.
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
    // Stated size and actual bytes agree here; a test that needs them to differ uses chunkHeader()
    // and fill() instead. The values wrap to 0 after 128 bytes, as the cast keeps the low 8 bits.
    chunkHeader("data", count);
    for (uint32_t i = 0; i < count; ++i) {
      bytes_.push_back(static_cast<uint8_t>(0x80 + i));
    }
    return *this;
  }
  // Returns a copy, so the image outlives the temporary builder at the head of a chain. Nothing
  // resets the bytes: further calls on the same builder keep appending.
  Bytes build() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The offset and size are compared only for an accepted image, so rows that expect a refusal leave
// them at 0.
struct LoadCase {
  const char* name;
  Bytes image;
  bool accepted;
  size_t dataOffset = 0;
  size_t dataSize = 0;
};

// Has no set-up of its own; it binds the LoadCase parameter to the test below.
class FindWavChunksTest : public testing::TestWithParam<LoadCase> {};

TEST_P(FindWavChunksTest, FollowsTheChunkWalk) {
  const LoadCase& c = GetParam();
  // A copy of exactly the image's length, so that a read past its end is
  // caught by the address sanitizer.
  const Bytes image = c.image;
  // For the empty image data() may be null, which findWavChunks() permits because the size is then
  // 0 and is tested before any byte is read.
  const std::optional<WavLayout> layout =
      findWavChunks(image.data(), image.size());
  // Has to be an ASSERT: it leaves the test on a mismatch, before the lines below dereference a
  // layout that may not be there.
  ASSERT_EQ(layout.has_value(), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(layout->dataOffset, c.dataOffset);
    EXPECT_EQ(layout->dataSize, c.dataSize);
  }
}

// A whole image of 44 + `dataBytes` bytes. It returns by value because data() hands back a
// reference to a temporary that is gone once the return statement ends.
ImageBuilder standard(uint32_t dataBytes) {
  return ImageBuilder().riffHeader().monoFormat().data(dataBytes);
}

// Accepted offsets are 12 + 24 + 8 = 44 plus whatever is inserted: a 4-byte chunk adds 12 (56), a
// 3-byte one adds 11 (55). With a pad byte after the 3-byte chunk the walk resumes at 23, on the
// pad byte itself, and reads the id as EE "fmt" and the size as 20 10 00 00, which is 4128 and
// past the end. The format size 0xFFFFFFF0 passes the minimum of 16, so the check against the
// image's length has to refuse it before the walk adds it to an offset.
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
      // The name becomes part of the test's name, so each row needs a unique one made of letters
      // and digits; GoogleTest rejects duplicates and characters such as spaces or hyphens.
      return std::string(info.param.name);
    });

// Cuts one image at each possible length, so that the end falls inside every header and every body
// in turn.
TEST(FindWavChunks, EveryShortenedImageIsRefused) {
  const Bytes whole = ImageBuilder()
                          .riffHeader()
                          .chunkHeader("LIST", 5)
                          .fill(5, 0)
                          .monoFormat()
                          .data(9)
                          .build();
  // Without this the loop would prove nothing: an image that is refused when whole would be
  // refused at each shorter length too.
  ASSERT_TRUE(findWavChunks(whole.data(), whole.size()).has_value());
  // Stops one short of the whole image, which is 66 bytes long. Even the longest prefix fails,
  // because the data chunk comes last and still states 9 bytes: at length 65 its body starts at 57
  // and only 8 are left.
  for (size_t length = 0; length < whole.size(); ++length) {
    const Bytes prefix(whole.begin(), whole.begin() + length);
    EXPECT_FALSE(findWavChunks(prefix.data(), prefix.size()).has_value())
        << "length " << length;
  }
}

TEST(FindWavChunks, ReadsTheFormatFieldsLittleEndian) {
  // The two bytes of each 16-bit field differ, as do the four of each 32-bit one, so a swapped
  // byte order or a shifted field changes a result: 0x0301 read high byte first would be 0x0103.
  // The values make no sense as a format, and the walk accepts them because it does not judge
  // them. The empty data chunk is needed, since without one no layout is returned.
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
  // The 2698920 row shows the split into seconds and rest: 61 whole seconds leave 8820 frames, and
  // 8820 * 1000 / 44100 = 200, giving 61200. For 176403 bytes the divisions truncate one after the
  // other: 88201 samples, then 44100 frames, so exactly 1000 ms.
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
    // Only the fields the duration depends on are set. The byte rate and block align stay 0, which
    // would show up at once if the calculation began to use them.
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

TEST(WavImageSize, IsComputedInSixtyFourBitsAndSaturates) {
  struct Case {
    int64_t frames;
    int32_t channels;
    int32_t bits;
    int64_t size;
  };
  // The row of 2^62 + 7 frames at 12 bits needs all three terms of the sum: 12 = 8 + 4 gives 2^62
  // + 7, then 2^59 * 4 = 2^61, then 7 * 4 / 8 = 3, together 3 * 2^61 + 10. INT64_MAX - 44 frames
  // reach INT64_MAX exactly, while one frame more gets the same number by saturation. Sizes beyond
  // 2^31 - 1 are still reported here, as refusing them is left to fitsOneWavImage() and
  // wavHeader().
  const Case cases[] = {
      {1, 1, 8, 45},
      {3, 1, 8, 47},
      {33076, 1, 8, 33120},
      {3, 1, 16, 50},
      {3, 2, 16, 56},
      {3, 1, 12, 48},                  // 36 bits, truncated to 4 bytes
      {2147483603, 1, 8, 2147483647},  // the largest image
      {2147483604, 1, 8, 2147483648},
      {int64_t{1} << 28, 1, 8, (int64_t{1} << 28) + 44},
      {int64_t{1} << 28, 2, 16, (int64_t{1} << 30) + 44},
      {int64_t{1} << 40, 1, 16, (int64_t{1} << 41) + 44},
      {INT64_MAX, 1, 8, INT64_MAX},
      {INT64_MAX / 2, 2, 8, INT64_MAX},
      {INT64_MAX, INT32_MAX, INT32_MAX, INT64_MAX},
      // At the saturation bound, and with bits that are no whole byte.
      {INT64_MAX - 44, 1, 8, INT64_MAX},
      {INT64_MAX - 43, 1, 8, INT64_MAX},
      {(INT64_MAX - 44) / 2, 1, 16, INT64_MAX - 1},
      {int64_t{1} << 62, 1, 12, (int64_t{3} << 61) + 44},
      {(int64_t{1} << 62) + 7, 1, 12, (int64_t{3} << 61) + 10 + 44},
      {INT64_MAX, 1, 7, (int64_t{7} << 60) - 1 + 44},
      {0, 1, 8, 44},
      {-5, 1, 8, 44},
      {5, -1, 8, 44},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wavImageSize(c.frames, c.channels, c.bits), c.size)
        << c.frames << " x " << c.channels << " x " << c.bits;
  }
}

// The refusal of a tune too long for one image, at its bound: 2^31 - 1
// bytes is the largest image, 2^31 the first refused. Nothing is allocated.
TEST(WavImageSize, OneImageHoldsAtMostTwoToTheThirtyOneMinusOneBytes) {
  struct Case {
    int64_t frames;
    int32_t channels;
    int32_t bits;
    int64_t size;
    bool fits;
  };
  // With two bytes a frame the size is always even, so it steps from 2147483646 straight to
  // 2147483648 and never meets the odd limit; only the one-byte frames land on it.
  const Case cases[] = {
      {2147483603, 1, 8, 2147483647, true},
      {2147483604, 1, 8, 2147483648, false},
      {1073741801, 1, 16, 2147483646, true},
      {1073741802, 1, 16, 2147483648, false},
      {1073741801, 2, 8, 2147483646, true},
      {1073741802, 2, 8, 2147483648, false},
      {1, 1, 8, 45, true},
      {INT64_MAX, 1, 8, INT64_MAX, false},
  };
  // Size and verdict are checked separately, so a failure tells wrong arithmetic from a wrong
  // comparison.
  for (const Case& c : cases) {
    EXPECT_EQ(wavImageSize(c.frames, c.channels, c.bits), c.size)
        << c.frames << " x " << c.channels << " x " << c.bits;
    EXPECT_EQ(fitsOneWavImage(c.frames, c.channels, c.bits), c.fits)
        << c.frames << " x " << c.channels << " x " << c.bits;
  }
}

// What the header writes, the chunk walk reads back: every field of every
// shape, the data just behind the header and as long as the image says.
TEST(WavHeader, ReadsBackThroughTheChunkWalk) {
  struct Case {
    int64_t frames;
    int32_t channels;
    int32_t rate;
    int32_t bits;
  };
  // Includes the extremes that still fit: 65535 channels at 8 bits fill the 16-bit block align,
  // and their byte rate of 2890093500 needs all 32 bits unsigned. Zero frames give a header with
  // an empty data chunk, which the walk accepts.
  const Case cases[] = {{1, 1, 44100, 8},     {33076, 1, 44100, 8},
                        {5, 2, 22050, 16},    {0, 3, 8000, 16},
                        {7, 65535, 44100, 8}, {2, 1, INT32_MAX, 8},
                        {44100, 1, 1, 8}};
  for (const Case& c : cases) {
    const std::optional<WavHeaderBytes> header =
        wavHeader(c.frames, c.channels, c.rate, c.bits);
    ASSERT_TRUE(header.has_value()) << c.frames << " x " << c.channels;
    // Worked out from the row rather than taken from the header, so that the header's own value is
    // put to the test. The division is exact because each row has 8 or 16 bits.
    const uint32_t blockAlign = static_cast<uint32_t>(c.channels * c.bits / 8);
    const size_t dataSize = static_cast<size_t>(c.frames) * blockAlign;
    // The walk checks the data against the image's length: a header whose
    // data is not there is refused, so the data must follow it.
    Bytes image(header->begin(), header->end());
    // The added bytes are zeros; their values do not matter, only their number. If the header
    // stated more data than this the walk would refuse the image, and if it stated less the size
    // check below would fail.
    image.resize(image.size() + dataSize);
    const std::optional<WavLayout> layout =
        findWavChunks(image.data(), image.size());
    ASSERT_TRUE(layout.has_value()) << c.frames << " x " << c.channels;
    EXPECT_EQ(layout->format.formatCode, kPcmFormatCode);
    EXPECT_EQ(layout->format.channels, c.channels);
    EXPECT_EQ(layout->format.sampleRate, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(layout->format.byteRate, uint32_t(c.rate) * blockAlign);
    EXPECT_EQ(layout->format.blockAlign, blockAlign);
    EXPECT_EQ(layout->format.bitsPerSample, c.bits);
    EXPECT_EQ(layout->dataOffset, size_t{kWavHeaderSize});
    EXPECT_EQ(layout->dataSize, dataSize);
    // Ties the header to wavImageSize(): the 44 bytes plus the samples must come to the size
    // computed from the same shape.
    EXPECT_EQ(int64_t(image.size()),
              wavImageSize(c.frames, c.channels, c.bits));
  }
}

// What the header cannot say is not written at all.
TEST(WavHeader, RefusesWhatItsFieldsCannotHold) {
  struct Case {
    const char* what;
    int64_t frames;
    int32_t channels;
    int32_t rate;
    int32_t bits;
  };
  // Each row breaks a single rule, so no other check can hide a missing one. 32768 channels fit
  // their own field, but at 16 bits the block align is 65536, one too many, while the byte rate of
  // 2890137600 still fits. INT32_MAX Hz at 4 bytes a frame gives 8589934588, past the 32-bit
  // limit.
  const Case cases[] = {
      {"12 bits", 1, 1, 44100, 12},
      {"0 bits", 1, 1, 44100, 0},
      {"rate 0", 1, 1, 0, 8},
      {"no channels", 1, 0, 44100, 8},
      {"byte rate beyond 32 bits", 1, 2, INT32_MAX, 16},
      {"block align beyond 16 bits", 1, 32768, 44100, 16},
      {"an image of 2^31 bytes", 2147483604, 1, 44100, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wavHeader(c.frames, c.channels, c.rate, c.bits), std::nullopt)
        << c.what;
  }
}

}  // namespace
}  // namespace warblet
