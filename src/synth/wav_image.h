// Wrapping a SampleBuffer as a complete RIFF/WAVE PCM file image in memory:
// a 44-byte header and interleaved 8-bit (unsigned) or 16-bit (signed,
// little-endian) samples.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/sample_buffer.h"

namespace warblet {

using WavImage = std::vector<uint8_t>;

inline constexpr int64_t kWavHeaderSize = 44;
inline constexpr int64_t kMaxWavImageSize = 2147483647;  // 2^31 - 1

// Size in bytes of the image of `frames` frames; 64-bit, never overflows for
// frame counts a buffer can hold.
int64_t wavImageSize(int64_t frames, int32_t channels, int32_t bitsPerSample);

// Sets `image` to the full image. Refuses (false, image untouched) a bit
// depth other than 8 or 16 and an image that would exceed kMaxWavImageSize.
bool buildWavImage(const SampleBuffer& buffer, int32_t sampleRate,
                   int32_t bitsPerSample, WavImage& image);

}  // namespace warblet
