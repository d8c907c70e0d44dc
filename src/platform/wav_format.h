// The chunk walk an audio output uses to find the format and the sample bytes
// of a RIFF/WAVE image, and the sound's length from what it found. Pure: no
// device, no allocation; safe on any bytes of any length.
//
// The walk: the image starts with "RIFF"; chunks follow from offset 12, each
// a 4-byte id, a 4-byte little-endian size and that many bytes (an odd size
// is not padded). The first "fmt " chunk is the format, the first "data"
// chunk after it holds the samples. The form type and the format fields are
// not judged here: the output decides what it can play.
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

// Nothing when the image does not start with "RIFF", when a chunk header or
// the sample bytes would reach past its end, when no "fmt " chunk or no
// "data" chunk after it lies within it, or when the format chunk is too
// small to hold the 16 bytes of format fields. `image` may be null only when
// `size` is 0.
std::optional<WavLayout> findWavChunks(const uint8_t* image, size_t size);

// floor(frames * 1000 / rate), frames = dataSize / (bits / 8) / channels,
// each division truncating, in 64-bit arithmetic. 0 when the format leaves
// a divisor at zero (fewer than 8 bits, no channels, rate 0); never
// overflows.
int64_t wavDurationMs(const WavLayout& layout);

}  // namespace warblet
