#include "tests/support/sample_buffer.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

namespace warblet {
namespace {

// A zeroed block of channels * stride values, or bad_alloc when no block
// that large can exist (its size in bytes must fit a pointer difference).
ZeroedBlock zeroedValues(int32_t channels, int64_t stride) {
  const size_t limit = PTRDIFF_MAX / sizeof(int32_t);
  if (static_cast<uint64_t>(stride) > limit / static_cast<size_t>(channels)) {
    throw std::bad_alloc();
  }
  return ZeroedBlock(static_cast<size_t>(channels) *
                     static_cast<size_t>(stride) * sizeof(int32_t));
}

// The next capacity for `frames` frames: at least double the old one, so
// that a long run of small growths copies every value O(1) times.
int64_t grownStride(int64_t oldStride, int64_t frames) {
  const int64_t doubled = oldStride > INT64_MAX / 2 ? INT64_MAX : oldStride * 2;
  return std::max(frames, doubled);
}

}  // namespace

SampleBuffer::SampleBuffer(int32_t channels, int64_t frames)
    : channels_(std::max<int32_t>(channels, 1)),
      frames_(std::max<int64_t>(frames, 1)),
      stride_(frames_),
      block_(zeroedValues(channels_, stride_)) {}

void SampleBuffer::resizeFrames(int64_t frames) {
  frames = std::max<int64_t>(frames, 1);
  if (frames == frames_) return;
  if (frames < frames_) {
    // Keep everything past the last frame at 0.
    for (int32_t channel = 0; channel < channels_; ++channel) {
      std::fill(channelData(channel) + frames, channelData(channel) + frames_,
                0);
    }
  } else if (frames > stride_) {
    moveToStride(grownStride(stride_, frames));
  }
  frames_ = frames;
}

bool SampleBuffer::reserveFrames(int64_t frames) {
  if (frames <= stride_) return true;
  try {
    moveToStride(frames);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Copies every channel's frames into a new block of the given capacity; the
// block comes zeroed, so the elements past them start at 0.
void SampleBuffer::moveToStride(int64_t stride) {
  ZeroedBlock moved = zeroedValues(channels_, stride);
  int32_t* to = static_cast<int32_t*>(moved.data());
  for (int32_t channel = 0; channel < channels_; ++channel) {
    const int32_t* from = channelData(channel);
    std::copy(from, from + frames_,
              to + static_cast<size_t>(channel) * static_cast<size_t>(stride));
  }
  block_ = std::move(moved);
  stride_ = stride;
}

int32_t SampleBuffer::value(int32_t channel, int64_t frame) const {
  return channelData(channel)[frame];
}

void SampleBuffer::setValue(int32_t channel, int64_t frame, int32_t value) {
  channelData(channel)[frame] = value;
}

const int32_t* SampleBuffer::channelData(int32_t channel) const {
  return values() + static_cast<size_t>(channel) * static_cast<size_t>(stride_);
}

int32_t* SampleBuffer::channelData(int32_t channel) {
  return values() + static_cast<size_t>(channel) * static_cast<size_t>(stride_);
}

}  // namespace warblet
