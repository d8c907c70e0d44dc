// The player's sound as a complete RIFF/WAVE PCM file image in memory: the
// header of platform/wav_format.h and 8-bit mono samples (unsigned, 128 as
// silence) made straight from a TonePlan. An image is refused where its
// header is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/wav_format.h"
#include "platform/written_extent.h"
#include "synth/pcm8_render.h"
#include "synth/tone_plan.h"
#include "synth/zeroed_block.h"

namespace warblet {

// An 8-bit mono image made straight from a TonePlan, one byte per frame, in
// a block of its own that is filled once and never cleared (fresh pages, on
// huge pages where offered). It moves but is never copied; an empty one
// (default-made, moved from) holds no bytes.
class WavImageBlock {
 public:
  const uint8_t* data() const { return bytes(); }
  size_t size() const { return block_.size(); }
  int64_t frames() const { return frames_; }
  // The sample bytes, after the header: frames() of them.
  const uint8_t* samples() const { return bytes() + kWavHeaderSize; }

 private:
  friend bool reserveWavImage(int64_t, int32_t, WavImageBlock&);
  friend bool renderWavImage(const TonePlan&, int, WavImageBlock&);
  friend std::unique_ptr<Pcm8Rendering> startWavImageRendering(const TonePlan&,
                                                               int,
                                                               WavImageBlock&,
                                                               WrittenExtent&);
  uint8_t* bytes() const { return static_cast<uint8_t*>(block_.data()); }

  ZeroedBlock block_;
  int64_t frames_ = 0;
};

// Sets `image` to the image of `frames` frames at `sampleRate`, its header
// written and its data not made yet. Refuses (false, image untouched) an
// image that would exceed kMaxWavImageSize, a header that cannot hold its
// values, and an image whose memory cannot be had.
bool reserveWavImage(int64_t frames, int32_t sampleRate, WavImageBlock& image);

// Makes the image's data from `plan` on up to `threads` threads: the very
// bytes of the reference synthesis (tests/support/reference_synthesis.h).
// False (nothing written) when the plan is not 8-bit or does not have the
// image's frame count.
bool renderWavImage(const TonePlan& plan, int threads, WavImageBlock& image);

// The same bytes made in the background (see Pcm8Rendering), `written`
// counting the sample bytes made: the samples may be played from while the
// rest is made, from the result's startWorkers() on. The image and `written`
// must outlive the result, which waits for the last byte when destroyed.
// Nothing (nothing written) for a plan that renderWavImage() refuses.
std::unique_ptr<Pcm8Rendering> startWavImageRendering(const TonePlan& plan,
                                                      int workers,
                                                      WavImageBlock& image,
                                                      WrittenExtent& written);

}  // namespace warblet
