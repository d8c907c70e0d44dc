#include "synth/wav_image.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>

#include "synth/pcm8_render.h"
#include "synth/zeroed_block.h"

namespace warblet {
namespace {

// 8-bit PCM is unsigned: v + 128, kept to its low 8 bits (computed unsigned,
// so that no value can overflow).
uint8_t unsigned8(int32_t value) {
  return static_cast<uint8_t>(static_cast<uint32_t>(value) + 128U);
}

// Writes the samples behind the header, channels of a frame side by side.
void packSamples(const SampleBuffer& buffer, int32_t bitsPerSample,
                 int64_t blockAlign, uint8_t* data) {
  const size_t frames = static_cast<size_t>(buffer.frameCount());
  const size_t block = static_cast<size_t>(blockAlign);
  for (int32_t channel = 0; channel < buffer.channelCount(); ++channel) {
    const int32_t* values = buffer.channelData(channel);
    if (bitsPerSample == 8) {
      uint8_t* out = data + channel;
      for (size_t i = 0; i < frames; ++i) out[i * block] = unsigned8(values[i]);
    } else {
      uint8_t* out = data + 2 * static_cast<size_t>(channel);
      for (size_t i = 0; i < frames; ++i) {
        putLe16(out + i * block, static_cast<uint32_t>(values[i]));
      }
    }
  }
}

}  // namespace

bool buildWavImage(const SampleBuffer& buffer, int32_t sampleRate,
                   int32_t bitsPerSample, WavImage& image) {
  const int32_t channels = buffer.channelCount();
  const std::optional<WavHeaderBytes> header =
      wavHeader(buffer.frameCount(), channels, sampleRate, bitsPerSample);
  if (!header) return false;
  const size_t size = static_cast<size_t>(
      wavImageSize(buffer.frameCount(), channels, bitsPerSample));
  // Fresh storage, on huge pages where offered: filling a large image
  // page by page would otherwise cost a fault for every 4 KiB.
  WavImage filled;
  try {
    filled.reserve(size);
  } catch (const std::bad_alloc&) {
    return false;  // no memory for the image: refused like any other
  }
  adviseHugePages(filled.data(), filled.capacity());
  filled.resize(size);
  std::copy(header->begin(), header->end(), filled.begin());
  packSamples(buffer, bitsPerSample, int64_t{channels} * bitsPerSample / 8,
              filled.data() + kWavHeaderSize);
  image = std::move(filled);
  return true;
}

bool reserveWavImage(int64_t frames, int32_t sampleRate, WavImageBlock& image) {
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
  return std::make_unique<Pcm8Rendering>(plan, image.bytes() + kWavHeaderSize,
                                         workers, written, kWavHeaderSize);
}

}  // namespace warblet
