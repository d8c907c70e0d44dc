// Wrapping a SampleBuffer as a complete RIFF/WAVE PCM file image in memory:
// a 44-byte header and interleaved 8-bit (unsigned, 128 as silence) or 16-bit
// (signed, little-endian) samples, each the low bits of the stored value.
//
// Every size is computed in 64-bit arithmetic. The header's 32-bit fields
// hold sizes up to 2^31 - 1 exactly, so a larger image is refused rather
// than written with wrapped sizes; so is a header field that cannot hold its
// value (a sample rate of 0 or less, a byte rate beyond 32 bits, a channel
// count or block align beyond 16 bits).
#pragma once

#include <cstdint>
#include <vector>

#include "synth/sample_buffer.h"

namespace warblet {

using WavImage = std::vector<uint8_t>;

inline constexpr int64_t kWavHeaderSize = 44;
inline constexpr int64_t kMaxWavImageSize = 2147483647;  // 2^31 - 1

// Size in bytes of the image of `frames` frames: 44 + frames * channels *
// bitsPerSample / 8. 64-bit; saturates at INT64_MAX instead of overflowing,
// and negative arguments count as 0.
int64_t wavImageSize(int64_t frames, int32_t channels, int32_t bitsPerSample);

// Sets `image` to the full image, sized once and filled in one pass. Refuses
// (false, image untouched) a bit depth other than 8 or 16, an image that
// would exceed kMaxWavImageSize, a header that cannot hold its values, and
// an image for which the memory cannot be had.
bool buildWavImage(const SampleBuffer& buffer, int32_t sampleRate,
                   int32_t bitsPerSample, WavImage& image);

}  // namespace warblet
