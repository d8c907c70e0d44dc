// The RIFF/WAVE format, read and written. Read: the chunk walk that finds
// an image's format and sample bytes, and the sound's length from them.
// Written: the 44-byte header of a PCM image ("RIFF", size, "WAVE", a
// 16-byte "fmt " chunk, "data" and its size, every field little-endian) and
// the image's size. Every size is computed in 64 bits; an image or field
// the header's fields cannot hold is refused, never wrapped. Pure: no
// device, no allocation; safe on any bytes of any length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace warblet {

inline constexpr uint16_t kPcmFormatCode = 1;
inline constexpr int64_t kWavHeaderSize = 44;
inline constexpr int64_t kMaxWavImageSize = 2147483647;  // 2^31 - 1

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

// The walk: the image starts with "RIFF"; chunks follow from offset 12,
// each a 4-byte id, a 4-byte little-endian size and that many bytes (an odd
// size is not padded). The first "fmt " chunk is the format, the first
// "data" chunk after it holds the samples. The form type and the format
// fields are not judged here: the output decides what it can play.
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

// Size in bytes of the image of `frames` frames: 44 + frames * channels *
// bitsPerSample / 8. 64-bit; saturates at INT64_MAX instead of overflowing,
// and negative arguments count as 0.
int64_t wavImageSize(int64_t frames, int32_t channels, int32_t bitsPerSample);

// Whether an image of that shape is at most kMaxWavImageSize bytes: the one
// test of "too long for one image", for a tune before it is rendered as for
// the image itself. Allocates nothing.
bool fitsOneWavImage(int64_t frames, int32_t channels, int32_t bitsPerSample);

using WavHeaderBytes = std::array<uint8_t, kWavHeaderSize>;

// The 44-byte header of the PCM image of `frames` frames; nothing for a bit
// depth other than 8 or 16, an image beyond kMaxWavImageSize (the 32-bit
// sizes hold 2^31 - 1 exactly) or a header field that cannot hold its value
// (a sample rate of 0 or less, a byte rate beyond 32 bits, a channel count
// or block align beyond 16 bits).
std::optional<WavHeaderBytes> wavHeader(int64_t frames, int32_t channels,
                                        int32_t sampleRate,
                                        int32_t bitsPerSample);

// Writes the low 16 bits of `value` at `at`, low byte first: a 16-bit field
// or sample.
void putLe16(uint8_t* at, uint32_t value);

}  // namespace warblet
