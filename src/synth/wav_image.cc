/*
 * Makes a WAV image in two steps: a reservation obtains the block and writes its header, then a
 * render fills the bytes after the header from a plan, before returning or in the background. The
 * frame count stored by the reservation is what a plan is checked against, so reserving must come
 * first.
 */
#include "synth/wav_image.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "synth/pcm8_render.h"
#include "synth/zeroed_block.h"

namespace warblet {

bool reserveWavImage(int64_t frames, int32_t sampleRate, WavImageBlock& image) {
  // Made before the block is requested, so impossible shapes are refused without allocating.
  const std::optional<WavHeaderBytes> header =
      wavHeader(frames, 1, sampleRate, 8);
  if (!header) return false;
  const size_t size = static_cast<size_t>(wavImageSize(frames, 1, 8));
  WavImageBlock reserved;
  try {
    reserved.block_ = ZeroedBlock(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  reserved.frames_ = frames;
  std::copy(header->begin(), header->end(), reserved.bytes());
  // Only a finished reservation reaches the caller; the earlier returns leave the old image
  // intact.
  image = std::move(reserved);
  return true;
}

namespace {

// The plan makes exactly the image's data: 8-bit, its frame count.
bool planFitsImage(const TonePlan& plan, const WavImageBlock& image) {
  return plan.frameCount() == image.frames() && plan.bitsPerSample() == 8;
}

}  // namespace

bool renderWavImage(const TonePlan& plan, int threads, WavImageBlock& image) {
  if (!planFitsImage(plan, image)) {
    return false;
  }
  renderPcm8(plan, image.bytes() + kWavHeaderSize, threads);
  return true;
}

std::unique_ptr<Pcm8Rendering> startWavImageRendering(const TonePlan& plan,
                                                      int workers,
                                                      WavImageBlock& image,
                                                      WrittenExtent& written) {
  if (!planFitsImage(plan, image)) {
    return nullptr;
  }
  // The rendering keeps writing into this block, so do not reserve into `image` again while it
  // exists.
  return std::make_unique<Pcm8Rendering>(plan, image.bytes() + kWavHeaderSize,
                                         workers, written, 0);
}

}  // namespace warblet
