// RIFF/WAVE images made byte by byte for the audio outputs' tests: a
// canonical 44-byte header of any format, then the samples given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_output.h"
#include "platform/written_extent.h"

namespace warblet {

using WavBytes = std::vector<uint8_t>;

struct TestWavFormat {
  uint16_t code = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 8;
};

WavBytes testWavImage(const TestWavFormat& format, const WavBytes& samples);

// Bytes that never equal 8-bit silence (0x80), so that the played run can
// be told from the padding around it.
WavBytes rampSamples(size_t count);

// Loads the sound of `image`, a RIFF/WAVE PCM image, as its format and its
// data chunk's bytes, `written` counting those made so far (null: all).
DeviceResult<SoundHandle> loadImageSamples(AudioOutput& audio,
                                           const WavBytes& image,
                                           const WrittenExtent* written);

}  // namespace warblet
