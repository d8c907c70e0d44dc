#include "tests/support/sample_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "synth/zeroed_block.h"

namespace warblet {
namespace {

using Channels = std::vector<std::vector<int32_t>>;

// A buffer holding `channels` (all of one length), written value by value.
SampleBuffer bufferHolding(const Channels& channels) {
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
  for (int64_t k : {0, 1, 2, 3, 5, 8, 13, 100, 1000, 1, 0, 4096}) {
    const int64_t start = buffer.lastFrameIndex();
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

  const int32_t* first = buffer.channelData(0);
  const int32_t* second = buffer.channelData(1);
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
  buffer.channelData(1)[3] = -7;
  EXPECT_EQ(buffer.value(1, 3), -7);
  const SampleBuffer& view = buffer;
  EXPECT_EQ(view.channelData(0)[2], 3);
  EXPECT_EQ(view.channelData(1)[0], 4);
  EXPECT_EQ(view.value(0, 3), 0);
}

// Frames per channel at which a two-channel buffer's block is a mapping.
constexpr int64_t kMappedFrames =
    static_cast<int64_t>(kMappedBlockBytes / (2 * sizeof(int32_t)));

// Checks every value of both channels: `written` frames hold the value
// marked(channel, frame), the rest up to frameCount() are 0.
::testing::AssertionResult holdsMarkedThenZeros(const SampleBuffer& buffer,
                                                int64_t written) {
  for (int32_t c = 0; c < 2; ++c) {
    const int32_t* values = buffer.channelData(c);
    for (int64_t f = 0; f < buffer.frameCount(); ++f) {
      const int32_t expected =
          f < written ? static_cast<int32_t>(f * 2 + c + 1) : 0;
      if (values[f] != expected) {
        return ::testing::AssertionFailure()
               << "channel " << c << " frame " << f << " holds " << values[f]
               << ", expected " << expected;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

void markFrames(SampleBuffer& buffer, int64_t from, int64_t to) {
  for (int32_t c = 0; c < 2; ++c) {
    for (int64_t f = from; f < to; ++f) {
      buffer.setValue(c, f, static_cast<int32_t>(f * 2 + c + 1));
    }
  }
}

// Large buffers live in fresh mappings: growing into one from the heap and
// from one mapping into a larger one keeps both channels, the new frames
// read 0, and frames dropped by a shrink read 0 when they are revealed
// again, in a fresh block and in a reused one.
TEST(SampleBufferTest, LargeBuffersKeepChannelsAndRevealOnlyZeros) {
  SampleBuffer buffer(2, 1000);
  markFrames(buffer, 0, 1000);

  buffer.resizeFrames(kMappedFrames + 3);  // heap to mapping
  EXPECT_TRUE(holdsMarkedThenZeros(buffer, 1000));
  markFrames(buffer, 1000, buffer.frameCount());

  buffer.resizeFrames(kMappedFrames / 2);  // shrink within the mapping
  buffer.resizeFrames(kMappedFrames + 3);  // and regrow within it
  EXPECT_TRUE(holdsMarkedThenZeros(buffer, kMappedFrames / 2));
  markFrames(buffer, kMappedFrames / 2, buffer.frameCount());

  buffer.resizeFrames(kMappedFrames);
  buffer.resizeFrames(3 * kMappedFrames);  // mapping to a larger mapping
  EXPECT_TRUE(holdsMarkedThenZeros(buffer, kMappedFrames));
}

TEST(SampleBufferTest, LargeReservationIsZeroAndKeepsTheValues) {
  SampleBuffer buffer(2, 5);
  markFrames(buffer, 0, 5);
  buffer.reserveFrames(2 * kMappedFrames);
  const int32_t* first = buffer.channelData(0);
  buffer.resizeFrames(2 * kMappedFrames);
  EXPECT_EQ(buffer.channelData(0), first);
  EXPECT_TRUE(holdsMarkedThenZeros(buffer, 5));
}

// Memory that cannot be had throws std::bad_alloc (a reservation answers
// false instead), whether the count cannot exist at all or the system
// refuses a block (2^60 bytes lie beyond any address space), and a refused
// growth leaves the buffer as it was.
TEST(SampleBufferTest, MemoryThatCannotBeHadIsRefusedAndKeepsTheBuffer) {
  constexpr int64_t kRefusedFrames = int64_t{1} << 58;
  EXPECT_THROW(SampleBuffer(1, INT64_MAX), std::bad_alloc);
  EXPECT_THROW(SampleBuffer(2, INT64_MAX / 4), std::bad_alloc);
  EXPECT_THROW(SampleBuffer(1, kRefusedFrames), std::bad_alloc);

  SampleBuffer buffer = bufferHolding({{1, 2, 3}, {4, 5, 6}});
  EXPECT_FALSE(buffer.reserveFrames(kRefusedFrames));  // refused, no throw
  EXPECT_THROW(buffer.resizeFrames(kRefusedFrames), std::bad_alloc);
  EXPECT_THROW(buffer.resizeFrames(INT64_MAX), std::bad_alloc);
  EXPECT_EQ(contents(buffer), (Channels{{1, 2, 3}, {4, 5, 6}}));
  buffer.resizeFrames(4);
  EXPECT_EQ(contents(buffer), (Channels{{1, 2, 3, 0}, {4, 5, 6, 0}}));
}

// A buffer is never copied by accident (a tune's buffer can be hundreds of
// megabytes); moving hands over the very storage.
TEST(SampleBufferTest, MovingHandsOverTheStorage) {
  static_assert(!std::is_copy_constructible_v<SampleBuffer>);
  static_assert(!std::is_copy_assignable_v<SampleBuffer>);
  static_assert(std::is_nothrow_move_constructible_v<SampleBuffer>);

  SampleBuffer source = bufferHolding({{1, 2}, {3, 4}});
  const int32_t* storage = source.channelData(0);
  SampleBuffer moved(std::move(source));
  EXPECT_EQ(moved.channelData(0), storage);
  EXPECT_EQ(contents(moved), (Channels{{1, 2}, {3, 4}}));

  SampleBuffer target(2, 2 * kMappedFrames);
  target = std::move(moved);
  EXPECT_EQ(target.channelData(0), storage);
  EXPECT_EQ(contents(target), (Channels{{1, 2}, {3, 4}}));
  target.resizeFrames(3);
  EXPECT_EQ(contents(target), (Channels{{1, 2, 0}, {3, 4, 0}}));
}

}  // namespace
}  // namespace warblet
