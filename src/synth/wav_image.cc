#include "synth/wav_image.h"

namespace warblet {

int64_t wavImageSize(int64_t frames, int32_t channels, int32_t bitsPerSample) {
  return kWavHeaderSize + frames * channels * (bitsPerSample / 8);
}

// Placeholder: no image yet.
bool buildWavImage(const SampleBuffer& /*buffer*/, int32_t /*sampleRate*/,
                   int32_t /*bitsPerSample*/, WavImage& /*image*/) {
  return false;
}

}  // namespace warblet
