// The audio output in the browser: the one front (platform/audio_front.h)
// over a backend that hands each sound to the page's Web Audio.
#include <emscripten.h>

#include <memory>

#include "devices/web/web_devices.h"
#include "platform/audio_front.h"

// The page's Web Audio (see web/warblet.mjs): open() readies an
// AudioContext (false where the browser has none); load() copies the
// samples into an AudioBuffer and answers a handle above 0, or 0 when the
// browser refuses them.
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

// One AudioBuffer of the page's; released with the sound.
class WebSound : public BackendSound {
 public:
  explicit WebSound(int handle) : handle_(handle) {}
  ~WebSound() override { warblet_host_audio_release(handle_); }
  WebSound(const WebSound&) = delete;
  WebSound& operator=(const WebSound&) = delete;

  void start() override { warblet_host_audio_start(handle_); }

 private:
  int handle_;
};

class WebAudioBackend : public AudioBackend {
 public:
  DeviceStatus open() override {
    if (warblet_host_audio_open() == 0) {
      return DeviceStatus::failure(DeviceFailure::kUnavailable,
                                   "this browser has no Web Audio");
    }
    return {};
  }

  DeviceResult<std::unique_ptr<BackendSound>> makeSound(
      const PcmSound& sound) override {
    // Without threads the image is made whole before it is handed over, so
    // this returns at once; the page copies the samples.
    waitUntilWhole(sound.written, sound.dataOffset + sound.bytes);
    if (sound.bytes > static_cast<size_t>(INT32_MAX)) {
      return DeviceStatus::failure(DeviceFailure::kUnsupported,
                                   "the sound is too long for the browser");
    }
    const int handle = warblet_host_audio_load(
        sound.samples, static_cast<int>(sound.bytes), sound.format.channels,
        sound.format.bitsPerSample, static_cast<int>(sound.format.sampleRate));
    if (handle <= 0) {
      return DeviceStatus::failure(DeviceFailure::kUnsupported,
                                   "the browser refused the sound");
    }
    return std::unique_ptr<BackendSound>(std::make_unique<WebSound>(handle));
  }

  void close() override {}
};

}  // namespace

std::unique_ptr<AudioOutput> makeWebAudioOutput() {
  return makeAudioFront(std::make_unique<WebAudioBackend>());
}

}  // namespace warblet
