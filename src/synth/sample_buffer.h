// SampleBuffer: channels by frames of 32-bit signed sample values, grown frame
// by frame as tones are appended. It always holds at least one frame. Reads
// and writes must address existing elements.
#pragma once

#include <cstdint>
#include <vector>

namespace warblet {

class SampleBuffer {
 public:
  // Every value 0; requires channels >= 1 and frames >= 1.
  SampleBuffer(int32_t channels, int64_t frames);

  int32_t channelCount() const { return channels_; }
  int64_t frameCount() const { return frames_; }
  int64_t lastFrameIndex() const { return frames_ - 1; }

  // Gives every channel `frames` frames (>= 1): values below the old count
  // stay where they are, new ones are 0. Growth is amortised, so appending
  // frame by frame costs linear time in all.
  void resizeFrames(int64_t frames);

  // Makes room for `frames` frames so that growing up to there moves nothing.
  void reserveFrames(int64_t frames);

  int32_t value(int32_t channel, int64_t frame) const;
  void setValue(int32_t channel, int64_t frame, int32_t value);

  // The values of one channel, in frame order (frameCount() of them).
  const int32_t* channelData(int32_t channel) const;
  int32_t* channelData(int32_t channel);

 private:
  int32_t channels_;
  int64_t frames_;
  int64_t stride_;  // capacity of each channel, >= frames_
  std::vector<int32_t> values_;
};

}  // namespace warblet
