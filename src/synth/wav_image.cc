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

constexpr int64_t kLargest16BitField = 0xFFFF;
constexpr int64_t kLargest32BitField = 0xFFFFFFFF;

void put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  put16(at, value);
  put16(at + 2, value >> 16);
}

void putCode(uint8_t* at, const char (&code)[5]) {
  std::copy(code, code + 4, at);
}

struct WavHeader {
  int64_t imageSize;
  int32_t channels;
  int32_t sampleRate;
  int64_t byteRate;
  int64_t blockAlign;
  int32_t bitsPerSample;
};

void writeHeader(const WavHeader& header, uint8_t* at) {
  putCode(at, "RIFF");
  put32(at + 4, static_cast<uint32_t>(header.imageSize - 8));
  putCode(at + 8, "WAVE");
  putCode(at + 12, "fmt ");
  put32(at + 16, 16);
  put16(at + 20, 1);  // PCM
  put16(at + 22, static_cast<uint32_t>(header.channels));
  put32(at + 24, static_cast<uint32_t>(header.sampleRate));
  put32(at + 28, static_cast<uint32_t>(header.byteRate));
  put16(at + 32, static_cast<uint32_t>(header.blockAlign));
  put16(at + 34, static_cast<uint32_t>(header.bitsPerSample));
  putCode(at + 36, "data");
  put32(at + 40, static_cast<uint32_t>(header.imageSize - kWavHeaderSize));
}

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
        put16(out + i * block, static_cast<uint32_t>(values[i]));
      }
    }
  }
}

}  // namespace

// 44 + floor(frames * channels * bits / 8), saturated at INT64_MAX, in
// 64-bit steps that cannot overflow: with f = 8a + r and P = 8q + s,
// floor(f * P / 8) = f * q + a * s + floor(r * s / 8) exactly.
int64_t wavImageSize(int64_t frames, int32_t channels, int32_t bitsPerSample) {
  constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX) - kWavHeaderSize;
  const uint64_t f = static_cast<uint64_t>(std::max<int64_t>(frames, 0));
  // Below 2^62: both factors are below 2^31.
  const uint64_t product =
      static_cast<uint64_t>(std::max<int32_t>(channels, 0)) *
      static_cast<uint64_t>(std::max<int32_t>(bitsPerSample, 0));
  const uint64_t q = product / 8;
  if (q != 0 && f > kLimit / q) {
    return INT64_MAX;
  }
  // The first term is at most kLimit, the second below 7 * 2^60: the sum
  // stays below 2^64.
  const uint64_t bytes =
      f * q + (f / 8) * (product % 8) + (f % 8) * (product % 8) / 8;
  return bytes > kLimit ? INT64_MAX
                        : static_cast<int64_t>(kWavHeaderSize + bytes);
}

bool fitsOneWavImage(int64_t frames, int32_t channels, int32_t bitsPerSample) {
  return wavImageSize(frames, channels, bitsPerSample) <= kMaxWavImageSize;
}

std::optional<WavHeaderBytes> wavHeader(int64_t frames, int32_t channels,
                                        int32_t sampleRate,
                                        int32_t bitsPerSample) {
  if (bitsPerSample != 8 && bitsPerSample != 16) return std::nullopt;
  // With 8 or 16 bits, channels * bits / 8 is whole, so the byte rate
  // (rate * channels * bits / 8) is the rate times the block align.
  const int64_t blockAlign = int64_t{channels} * bitsPerSample / 8;
  if (sampleRate <= 0 || channels <= 0 || blockAlign > kLargest16BitField) {
    return std::nullopt;
  }
  const WavHeader header{
      .imageSize = wavImageSize(frames, channels, bitsPerSample),
      .channels = channels,
      .sampleRate = sampleRate,
      .byteRate = int64_t{sampleRate} * blockAlign,
      .blockAlign = blockAlign,
      .bitsPerSample = bitsPerSample,
  };
  if (!fitsOneWavImage(frames, channels, bitsPerSample) ||
      header.byteRate > kLargest32BitField) {
    return std::nullopt;
  }
  WavHeaderBytes bytes{};
  writeHeader(header, bytes.data());
  return bytes;
}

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
