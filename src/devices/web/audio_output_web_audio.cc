#include <emscripten.h>

#include <map>

#include "devices/web/web_devices.h"
#include "platform/wav_format.h"

// The page's Web Audio: open() readies an AudioContext (false where the
// browser has none); load() copies the samples into an AudioBuffer and
// answers a handle above 0, or 0 when the browser refuses them.
EM_JS(int, warblet_host_audio_open, (),
      { return Module.warbletHost.audio.open() ? 1 : 0; });
EM_JS(int, warblet_host_audio_load,
      (const uint8_t* samples, int size, int channels, int bits, int rate), {
        return Module.warbletHost.audio.load(
            HEAPU8.subarray(samples, samples + size), channels, bits, rate);
      });
EM_JS(void, warblet_host_audio_start, (int sound),
      { Module.warbletHost.audio.start(sound); });
EM_JS(void, warblet_host_audio_release, (int sound),
      { Module.warbletHost.audio.release(sound); });

namespace warblet {
namespace {

constexpr uint16_t kPcm = 1;
// What an AudioBuffer is sure to take.
constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 96000;

bool playable(const WavFormat& format) {
  return format.formatCode == kPcm &&
         (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
         (format.channels == 1 || format.channels == 2) &&
         format.sampleRate >= kLowestRate && format.sampleRate <= kHighestRate;
}

class WebAudioOutput : public AudioOutput {
 public:
  bool initAudioOutput() override {
    if (closed_) return false;
    open_ = warblet_host_audio_open() != 0;
    return open_;
  }

  using AudioOutput::loadWavSound;
  std::optional<SoundHandle> loadWavSound(
      const uint8_t* image, size_t size,
      const WrittenExtent* written) override {
    if (!open_ || closed_) return std::nullopt;
    // Without threads the image is made whole before it is handed over;
    // this returns at once then.
    waitUntilWhole(written, size);
    const std::optional<WavLayout> layout = findWavChunks(image, size);
    if (!layout || !playable(layout->format) ||
        layout->dataSize > static_cast<size_t>(INT32_MAX)) {
      return std::nullopt;
    }
    const int sound = warblet_host_audio_load(
        image + layout->dataOffset, static_cast<int>(layout->dataSize),
        layout->format.channels, layout->format.bitsPerSample,
        static_cast<int>(layout->format.sampleRate));
    if (sound <= 0) return std::nullopt;
    sounds_[sound] = *layout;
    return sound;
  }

  void startSound(SoundHandle sound) override {
    if (sounds_.count(sound) != 0) {
      warblet_host_audio_start(static_cast<int>(sound));
    }
  }

  int64_t soundDurationMs(SoundHandle sound) override {
    const auto found = sounds_.find(sound);
    return found == sounds_.end() ? 0 : wavDurationMs(found->second);
  }

  void releaseSound(SoundHandle sound) override {
    if (sounds_.erase(sound) != 0) {
      warblet_host_audio_release(static_cast<int>(sound));
    }
  }

  void closeAudioOutput() override {
    for (const auto& [sound, layout] : sounds_) {
      warblet_host_audio_release(static_cast<int>(sound));
    }
    sounds_.clear();
    open_ = false;
    closed_ = true;
  }

 private:
  std::map<SoundHandle, WavLayout> sounds_;
  bool open_ = false;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> makeWebAudioOutput() {
  return std::make_unique<WebAudioOutput>();
}

}  // namespace warblet
