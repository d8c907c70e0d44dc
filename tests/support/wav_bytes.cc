/*
 * Builds WAV images field by field, independently of the program's own header writer, and loads
 * such images into an audio output through the program's parser.
 */
#include "tests/support/wav_bytes.h"

#include "platform/audio_front.h"

namespace warblet {
namespace {

// Lowest byte first: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00. A size above 4 would shift by 32
// or more, which is undefined.
void appendLe(WavBytes& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

}  // namespace

WavBytes testWavImage(const TestWavFormat& format, const WavBytes& samples) {
  const uint32_t blockAlign = format.channels * format.bits / 8;
  WavBytes image{'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own 8-byte chunk header, hence 44 - 8 = 36.
  appendLe(image, static_cast<uint32_t>(36 + samples.size()), 4);
  image.insert(image.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  appendLe(image, 16, 4);
  appendLe(image, format.code, 2);
  appendLe(image, format.channels, 2);
  appendLe(image, format.rate, 4);
  appendLe(image, format.rate * blockAlign, 4);
  appendLe(image, blockAlign, 2);
  appendLe(image, format.bits, 2);
  image.insert(image.end(), {'d', 'a', 't', 'a'});
  appendLe(image, static_cast<uint32_t>(samples.size()), 4);
  image.insert(image.end(), samples.begin(), samples.end());
  return image;
}

WavBytes rampSamples(size_t count) {
  WavBytes samples;
  for (size_t i = 0; i < count; ++i) {
    // Runs from 0x81 to 0xF0 and repeats after 112 bytes, so it never wraps round to 0x80.
    samples.push_back(static_cast<uint8_t>(0x81 + i % 0x70));
  }
  return samples;
}

DeviceResult<SoundHandle> loadImageSamples(AudioOutput& audio,
                                           const WavBytes& image,
                                           const WrittenExtent* written) {
  const DeviceResult<WavSound> sound = readWavSound(image.data(), image.size());
  // An image the parser refuses never reaches the output; the caller gets the parser's status.
  if (!sound) return sound.status();
  return audio.loadSound(sound->format, sound->samples, sound->bytes, written);
}

}  // namespace warblet
