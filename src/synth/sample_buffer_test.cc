/*
 * Tests the buffer against plain vectors of vectors, one inner vector per channel. bufferHolding
 * writes such a table in through setValue and contents reads a buffer back through value, so a
 * whole buffer is compared with one expectation that spells out its frames. Cases that write
 * several channels give each its own values, so that a mix-up between channels shows.
 */
#include "synth/sample_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace warblet {
namespace {

using Channels = std::vector<std::vector<int32_t>>;

// A buffer holding `channels` (all of one length), written value by value.
SampleBuffer bufferHolding(const Channels& channels) {
  // The first channel sets the frame count, so the table needs at least one channel, and a longer
  // later one would be written past its end.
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

Channels contents(const SampleBuffer& buffer) {
  Channels channels(static_cast<size_t>(buffer.channelCount()));
  for (int32_t c = 0; c < buffer.channelCount(); ++c) {
    for (int64_t f = 0; f < buffer.frameCount(); ++f) {
      channels[static_cast<size_t>(c)].push_back(buffer.value(c, f));
    }
  }
  return channels;
}

TEST(SampleBufferTest, NewBufferIsOneSilentFramePerChannel) {
  const SampleBuffer mono(1, 1);
  EXPECT_EQ(mono.channelCount(), 1);
  EXPECT_EQ(mono.frameCount(), 1);
  EXPECT_EQ(mono.lastFrameIndex(), 0);
  EXPECT_EQ(contents(mono), (Channels{{0}}));

  const SampleBuffer stereo(2, 3);
  EXPECT_EQ(contents(stereo), (Channels{{0, 0, 0}, {0, 0, 0}}));
}

struct ResizeCase {
  const char* name;
  Channels before;
  int64_t newFrames;
  Channels after;
};

TEST(SampleBufferTest, ResizeKeepsEveryChannelsValuesAndZeroesNewFrames) {
  const ResizeCase cases[] = {
      {"same count", {{7, -26, 3}}, 3, {{7, -26, 3}}},
      {"grow 1 to 5", {{9}}, 5, {{9, 0, 0, 0, 0}}},
      {"two channels grow",
       {{1, 2, 3}, {4, 5, 6}},
       5,
       {{1, 2, 3, 0, 0}, {4, 5, 6, 0, 0}}},
      {"three channels grow far",
       {{1, 2}, {3, 4}, {5, 6}},
       7,
       {{1, 2, 0, 0, 0, 0, 0}, {3, 4, 0, 0, 0, 0, 0}, {5, 6, 0, 0, 0, 0, 0}}},
      {"shrink 3 to 2", {{1, 2, 3}}, 2, {{1, 2}}},
      {"two channels shrink", {{1, 2, 3}, {4, 5, 6}}, 1, {{1}, {4}}},
      {"negative values kept", {{-26, -1}}, 3, {{-26, -1, 0}}},
      {"count below 1 is 1", {{5, 6}}, 0, {{5}}},
  };
  for (const ResizeCase& c : cases) {
    SampleBuffer buffer = bufferHolding(c.before);
    buffer.resizeFrames(c.newFrames);
    EXPECT_EQ(buffer.frameCount(), static_cast<int64_t>(c.after[0].size()))
        << c.name;
    EXPECT_EQ(buffer.lastFrameIndex(), buffer.frameCount() - 1) << c.name;
    EXPECT_EQ(contents(buffer), c.after) << c.name;
  }
}

// Frames dropped by a shrink must not come back when the buffer grows again
// within its capacity.
TEST(SampleBufferTest, GrowingAfterShrinkRevealsZeros) {
  SampleBuffer buffer = bufferHolding({{1, 2, 3, 4}, {5, 6, 7, 8}});
  // The values dropped here, 3, 4, 7 and 8, are all non-zero, so one that came back would differ
  // from the expected zeros.
  buffer.resizeFrames(2);
  buffer.resizeFrames(4);
  EXPECT_EQ(contents(buffer), (Channels{{1, 2, 0, 0}, {5, 6, 0, 0}}));
}

// The synthesiser's pattern: start at the last frame, grow by k, write k + 1
// values. After many small growths every channel still holds what was
// written, in place.
TEST(SampleBufferTest, ManyAppendsKeepEveryChannelIntact) {
  SampleBuffer buffer(2, 1);
  Channels expected{{0}, {0}};
  int32_t next = 1;
  // A step of 0 rewrites just the last frame. The steps add up to 5229, so the expected table ends
  // with 5230 frames per channel.
  for (int64_t k : {0, 1, 2, 3, 5, 8, 13, 100, 1000, 1, 0, 4096}) {
    const int64_t start = buffer.lastFrameIndex();
    // The frame at start already exists, so this count adds k frames: from 1 frame, k = 1 gives 2.
    buffer.resizeFrames(start + k + 1);
    for (auto& channel : expected) channel.resize(start + k + 1, 0);
    for (int64_t i = 0; i <= k; ++i) {
      for (int32_t c = 0; c < 2; ++c) {
        const int32_t value = c == 0 ? next : -next;
        buffer.setValue(c, start + i, value);
        expected[static_cast<size_t>(c)][static_cast<size_t>(start + i)] =
            value;
      }
      ++next;
    }
  }
  EXPECT_EQ(contents(buffer), expected);
}

TEST(SampleBufferTest, ReservedRoomIsUsedWithoutMovingTheValues) {
  SampleBuffer buffer = bufferHolding({{11, 12}, {21, 22}});
  buffer.reserveFrames(1000);
  EXPECT_EQ(buffer.frameCount(), 2);
  EXPECT_EQ(contents(buffer), (Channels{{11, 12}, {21, 22}}));

  // Taken after the reserve and before the first growth. Both channels are compared at the end,
  // since the second one's address also depends on the stride.
  const int32_t* first = buffer.channelData(0);
  const int32_t* second = buffer.channelData(1);
  // The counts run 3, 10, 17 and so on up to 997, hence the separate resize to exactly 1000 below.
  for (int64_t frames = 3; frames <= 1000; frames += 7) {
    buffer.resizeFrames(frames);
  }
  buffer.resizeFrames(1000);
  EXPECT_EQ(buffer.channelData(0), first);
  EXPECT_EQ(buffer.channelData(1), second);
  EXPECT_EQ(buffer.value(0, 0), 11);
  EXPECT_EQ(buffer.value(1, 1), 22);
  EXPECT_EQ(buffer.value(1, 999), 0);

  buffer.reserveFrames(10);  // never shrinks
  EXPECT_EQ(buffer.frameCount(), 1000);
  EXPECT_EQ(buffer.channelData(0), first);
}

TEST(SampleBufferTest, ChannelDataIsTheChannelInFrameOrder) {
  SampleBuffer buffer = bufferHolding({{1, 2, 3}, {4, 5, 6}});
  buffer.resizeFrames(4);
  // Index 3 is the frame the resize added; writing through the pointer and reading through value
  // checks that both address the same element.
  buffer.channelData(1)[3] = -7;
  EXPECT_EQ(buffer.value(1, 3), -7);
  // The const reference selects the const overload of channelData.
  const SampleBuffer& view = buffer;
  EXPECT_EQ(view.channelData(0)[2], 3);
  EXPECT_EQ(view.channelData(1)[0], 4);
  EXPECT_EQ(view.value(0, 3), 0);
}

}  // namespace
}  // namespace warblet
