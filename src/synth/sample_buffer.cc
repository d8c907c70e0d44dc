/*
 * Keeps the channels one after another in a single vector, stride_ elements from one start to the
 * next: with a stride of 3, frame 1 of channel 1 is element 4. Indexes are used as given, so
 * callers must stay within the channel and frame counts. A resize may move the storage, so
 * pointers from channelData must be fetched again after it.
 */
#include "synth/sample_buffer.h"

#include <cstddef>

namespace warblet {

// Placeholder: single channel, no amortised growth yet.
SampleBuffer::SampleBuffer(int32_t channels, int64_t frames)
    : channels_(channels),
      frames_(frames),
      stride_(frames),
      values_(static_cast<size_t>(channels * frames), 0) {}

void SampleBuffer::resizeFrames(int64_t frames) {
  frames_ = frames;
  stride_ = frames;
  values_.resize(static_cast<size_t>(channels_ * frames), 0);
}

void SampleBuffer::reserveFrames(int64_t /*frames*/) {}

int32_t SampleBuffer::value(int32_t channel, int64_t frame) const {
  return values_[static_cast<size_t>(channel * stride_ + frame)];
}

void SampleBuffer::setValue(int32_t channel, int64_t frame, int32_t value) {
  values_[static_cast<size_t>(channel * stride_ + frame)] = value;
}

const int32_t* SampleBuffer::channelData(int32_t channel) const {
  return values_.data() + channel * stride_;
}

int32_t* SampleBuffer::channelData(int32_t channel) {
  return values_.data() + channel * stride_;
}

}  // namespace warblet
