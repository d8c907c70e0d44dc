// Arbitrary bytes through the chunk walk of the audio output: it must stay
// inside the image whatever the sizes say, find only what lies within it,
// and give the length a 128-bit computation gives. The length is also
// checked on layouts made up from the bytes, with sizes no image could have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/wav_format.h"

namespace warblet {
namespace {

uint32_t le32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (uint32_t{bytes[1]} << 8) |
         (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

// floor(frames * 1000 / rate) with frames = dataSize / (bits / 8) /
// channels, held at INT64_MAX; 0 where a divisor is 0.
int64_t expectedDurationMs(const WavLayout& layout) {
  using Wide = unsigned __int128;
  const Wide bytesPerSample = layout.format.bitsPerSample / 8;
  const Wide channels = layout.format.channels;
  const Wide rate = layout.format.sampleRate;
  if (bytesPerSample == 0 || channels == 0 || rate == 0) return 0;
  const Wide frames = Wide{layout.dataSize} / bytesPerSample / channels;
  const Wide ms = frames * 1000 / rate;
  return ms > Wide{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(ms);
}

void checkFoundLayout(const uint8_t* image, size_t size,
                      const WavLayout& layout) {
  require(size >= 12 + 8 + 16 + 8);
  require(std::memcmp(image, "RIFF", 4) == 0);
  require(layout.dataOffset >= 12 + 8 + 16 + 8);
  require(layout.dataOffset <= size);
  require(layout.dataSize <= size - layout.dataOffset);
  require(std::memcmp(image + layout.dataOffset - 8, "data", 4) == 0);
  require(le32(image + layout.dataOffset - 4) == layout.dataSize);
  require(wavDurationMs(layout) == expectedDurationMs(layout));
}

// A layout whose fields are taken straight from the bytes.
WavLayout madeUpLayout(const uint8_t* data, size_t size) {
  uint8_t fields[24] = {};
  std::memcpy(fields, data, std::min(size, sizeof fields));
  WavLayout layout;
  layout.format.channels = static_cast<uint16_t>(fields[0] | fields[1] << 8);
  layout.format.sampleRate = le32(fields + 2);
  layout.format.bitsPerSample =
      static_cast<uint16_t>(fields[6] | fields[7] << 8);
  uint64_t dataSize = 0;
  std::memcpy(&dataSize, fields + 8, sizeof dataSize);
  layout.dataSize = static_cast<size_t>(dataSize);
  return layout;
}

}  // namespace
}  // namespace warblet

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace warblet;
  // An exact copy, so that any read past the end is caught.
  std::vector<uint8_t> image(data, data + size);
  const std::optional<WavLayout> layout =
      findWavChunks(image.empty() ? nullptr : image.data(), image.size());
  if (layout) checkFoundLayout(image.data(), image.size(), *layout);
  // A "RIFF" in front makes the walk itself reachable from any bytes.
  std::vector<uint8_t> riff = {'R', 'I', 'F', 'F'};
  riff.insert(riff.end(), data, data + size);
  const std::optional<WavLayout> riffLayout =
      findWavChunks(riff.data(), riff.size());
  if (riffLayout) checkFoundLayout(riff.data(), riff.size(), *riffLayout);

  const WavLayout madeUp = madeUpLayout(data, size);
  require(wavDurationMs(madeUp) == expectedDurationMs(madeUp));
  return 0;
}
