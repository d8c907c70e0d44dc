#include "platform/wav_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace warblet {
namespace {

constexpr size_t kIdSize = 4;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kFirstChunkOffset = 12;
constexpr size_t kFormatFieldsSize = 16;
constexpr int64_t kLargest16BitField = 0xFFFF;
constexpr int64_t kLargest32BitField = 0xFFFFFFFF;

uint16_t readLe16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t readLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) |
         (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) |
         (static_cast<uint32_t>(bytes[3]) << 24);
}

// A chunk's body as its header states it; the body itself may reach past
// the end of the image.
struct Chunk {
  size_t bodyOffset = 0;
  uint32_t bodySize = 0;
};

// The first chunk with `id` whose header lies inside the image, walking from
// `offset`. Every comparison is made against what is left of the image, so
// no offset is ever formed beyond its end.
std::optional<Chunk> findChunk(const uint8_t* image, size_t size, size_t offset,
                               const char* id) {
  while (offset <= size && size - offset >= kChunkHeaderSize) {
    const size_t bodyOffset = offset + kChunkHeaderSize;
    const uint32_t bodySize = readLe32(image + offset + kIdSize);
    if (std::memcmp(image + offset, id, kIdSize) == 0) {
      return Chunk{bodyOffset, bodySize};
    }
    if (bodySize > size - bodyOffset) {
      return std::nullopt;  // the next header would start past the end
    }
    offset = bodyOffset + bodySize;
  }
  return std::nullopt;
}

WavFormat readFormat(const uint8_t* fields) {
  WavFormat format;
  format.formatCode = readLe16(fields);
  format.channels = readLe16(fields + 2);
  format.sampleRate = readLe32(fields + 4);
  format.byteRate = readLe32(fields + 8);
  format.blockAlign = readLe16(fields + 12);
  format.bitsPerSample = readLe16(fields + 14);
  return format;
}

bool bodyInside(const Chunk& chunk, size_t size) {
  return chunk.bodySize <= size - chunk.bodyOffset;
}

}  // namespace

std::optional<WavLayout> findWavChunks(const uint8_t* image, size_t size) {
  if (size < kIdSize || std::memcmp(image, "RIFF", kIdSize) != 0) {
    return std::nullopt;
  }
  const std::optional<Chunk> format =
      findChunk(image, size, kFirstChunkOffset, "fmt ");
  if (!format || format->bodySize < kFormatFieldsSize ||
      !bodyInside(*format, size)) {
    return std::nullopt;
  }
  const std::optional<Chunk> data =
      findChunk(image, size, format->bodyOffset + format->bodySize, "data");
  if (!data || !bodyInside(*data, size)) {
    return std::nullopt;
  }
  WavLayout layout;
  layout.format = readFormat(image + format->bodyOffset);
  layout.dataOffset = data->bodyOffset;
  layout.dataSize = data->bodySize;
  return layout;
}

int64_t wavDurationMs(const WavLayout& layout) {
  const uint64_t bytesPerSample = layout.format.bitsPerSample / 8;
  const uint64_t channels = layout.format.channels;
  const uint64_t rate = layout.format.sampleRate;
  if (bytesPerSample == 0 || channels == 0 || rate == 0) {
    return 0;
  }
  const uint64_t frames = layout.dataSize / bytesPerSample / channels;
  // floor(frames * 1000 / rate) without forming frames * 1000, which could
  // overflow for a layout not made by findWavChunks.
  const uint64_t wholeSeconds = frames / rate;
  const uint64_t partMs = frames % rate * 1000 / rate;
  constexpr uint64_t kMaxMs = INT64_MAX;
  if (wholeSeconds > (kMaxMs - partMs) / 1000) {
    return INT64_MAX;
  }
  return static_cast<int64_t>(wholeSeconds * 1000 + partMs);
}

namespace {

void putLe32(uint8_t* at, uint32_t value) {
  putLe16(at, value);
  putLe16(at + 2, value >> 16);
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
  putLe32(at + 4, static_cast<uint32_t>(header.imageSize - 8));
  putCode(at + 8, "WAVE");
  putCode(at + 12, "fmt ");
  putLe32(at + 16, static_cast<uint32_t>(kFormatFieldsSize));
  putLe16(at + 20, kPcmFormatCode);
  putLe16(at + 22, static_cast<uint32_t>(header.channels));
  putLe32(at + 24, static_cast<uint32_t>(header.sampleRate));
  putLe32(at + 28, static_cast<uint32_t>(header.byteRate));
  putLe16(at + 32, static_cast<uint32_t>(header.blockAlign));
  putLe16(at + 34, static_cast<uint32_t>(header.bitsPerSample));
  putCode(at + 36, "data");
  putLe32(at + 40, static_cast<uint32_t>(header.imageSize - kWavHeaderSize));
}

}  // namespace

void putLe16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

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

}  // namespace warblet
