#include "platform/wav_format.h"

#include <cstdint>
#include <cstring>

namespace warblet {
namespace {

constexpr size_t kIdSize = 4;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kFirstChunkOffset = 12;
constexpr size_t kFormatFieldsSize = 16;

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

}  // namespace warblet
