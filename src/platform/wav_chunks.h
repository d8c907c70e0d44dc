// The chunk walk an audio output uses to find the format and the sample bytes
// of a RIFF/WAVE image. Pure: no device, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace warblet {

struct WavFormat {
  uint16_t formatCode = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

struct WavLayout {
  WavFormat format;
  size_t dataOffset = 0;  // first sample byte
  size_t dataSize = 0;    // number of sample bytes, all inside the image
};

// "RIFF" first; the "fmt " chunk from offset 12 on, then the "data" chunk
// after it; every chunk header and the sample bytes inside the image.
std::optional<WavLayout> findWavChunks(const uint8_t* image, size_t size);

// floor(frames * 1000 / rate), frames = dataSize / (bits / 8) / channels.
int64_t wavDurationMs(const WavLayout& layout);

}  // namespace warblet
