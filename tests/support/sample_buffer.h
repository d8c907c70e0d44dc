// SampleBuffer: channels by frames of 32-bit signed sample values, grown frame
// by frame as tones are appended: the buffer of the reference synthesis
// (reference_synthesis.h). It always holds at least one channel and
// one frame. Reads and writes must address existing elements (channel below
// channelCount(), frame below frameCount()); nothing checks them. When memory
// for a larger buffer cannot be had, the buffer is left as it was: the
// constructor and resizeFrames throw std::bad_alloc, reserveFrames answers
// false.
//
// A buffer moves but is never copied; a moved-from buffer may only be
// destroyed or assigned to.
#pragma once

#include <cstdint>

#include "synth/zeroed_block.h"

namespace warblet {

class SampleBuffer {
 public:
  // Every value 0; counts below 1 are taken as 1.
  SampleBuffer(int32_t channels, int64_t frames);

  SampleBuffer(SampleBuffer&&) noexcept = default;
  SampleBuffer& operator=(SampleBuffer&&) noexcept = default;
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;

  int32_t channelCount() const { return channels_; }
  int64_t frameCount() const { return frames_; }
  int64_t lastFrameIndex() const { return frames_ - 1; }

  // Gives every channel `frames` frames (below 1 taken as 1): values below
  // the old count stay where they are, new ones are 0. Growth is amortised,
  // so appending frame by frame costs linear time in all.
  void resizeFrames(int64_t frames);

  // Makes room for `frames` frames so that growing up to there moves nothing.
  // Never shrinks and never changes frameCount(). False, and the buffer as it
  // was, when the memory cannot be had.
  bool reserveFrames(int64_t frames);

  int32_t value(int32_t channel, int64_t frame) const;
  void setValue(int32_t channel, int64_t frame, int32_t value);

  // The values of one channel, in frame order (frameCount() of them). The
  // pointer stays valid until the buffer grows past its capacity.
  const int32_t* channelData(int32_t channel) const;
  int32_t* channelData(int32_t channel);

 private:
  // Channel-major: each channel's values lie together in frame order,
  // `stride` elements apart, where the stride is a capacity of at least
  // frameCount(); growing within it moves nothing. Every element past the
  // last frame of a channel is kept at 0, so growth only has to reveal it;
  // the values live in a ZeroedBlock, so a new block needs no clearing.
  void moveToStride(int64_t stride);
  int32_t* values() const { return static_cast<int32_t*>(block_.data()); }

  int32_t channels_;
  int64_t frames_;
  int64_t stride_;     // capacity of each channel, >= frames_
  ZeroedBlock block_;  // channels_ * stride_ values
};

}  // namespace warblet
