// The Web Audio backend: hands each sound to the page's Web Audio, whole
// or, where the page streams its format, piece by piece as it is made.
#include <emscripten.h>

#include <algorithm>
#include <memory>

#include "devices/web/web_devices.h"
#include "platform/audio_front.h"
#include "platform/waiting_work.h"

// The page's Web Audio (see web/warblet.mjs): open() readies an
// AudioContext (false where the browser has none); streams() tells whether
// the page plays a sound of this format piece by piece as it is made;
// load() takes the first sample bytes of a sound of `total` bytes (all of
// them where the page does not stream) and answers a handle above 0, or 0
// when the browser refuses them; append() takes the next bytes, in order,
// and answers 0 when the browser refuses them.
EM_JS(int, warblet_host_audio_open, (),
      { return Module.warbletHost.audio.open() ? 1 : 0; });
EM_JS(int, warblet_host_audio_streams, (int channels, int bits, int rate), {
  const audio = Module.warbletHost.audio;
  return audio.streams && audio.streams(channels, bits, rate) ? 1 : 0;
});
EM_JS(int, warblet_host_audio_load,
      (const uint8_t* samples, int size, int channels, int bits, int rate,
       int total),
      {
        return Module.warbletHost.audio.load(
            HEAPU8.subarray(samples, samples + size), channels, bits, rate,
            total);
      });
EM_JS(int, warblet_host_audio_append,
      (int sound, const uint8_t* samples, int size), {
        return Module.warbletHost.audio.append(
                   sound, HEAPU8.subarray(samples, samples + size))
                   ? 1
                   : 0;
      });
EM_JS(void, warblet_host_audio_start, (int sound),
      { Module.warbletHost.audio.start(sound); });
// Where a started sound stands: -1 once the page has played it to its
// end (an output without the call: at once), else a position of the
// page's that moves as it plays.
EM_JS(double, warblet_host_audio_progress, (int sound), {
  const audio = Module.warbletHost.audio;
  return audio.progress ? audio.progress(sound) : -1;
});
EM_JS(void, warblet_host_audio_release, (int sound),
      { Module.warbletHost.audio.release(sound); });

namespace warblet {
namespace {

// The sample bytes of `sound` written so far, in whole frames.
size_t writtenSampleBytes(const PcmSound& sound) {
  if (sound.written == nullptr) return sound.bytes;
  const size_t bytes = std::min(sound.written->written(), sound.bytes);
  return bytes - bytes % sound.frameBytes();
}

// Hands the page the bytes of a sound as they are made, in the waits (where
// the image is made too): each slice what is new since the last.
class Feed : public WaitingWork {
 public:
  Feed(int handle, const PcmSound& sound, size_t handed)
      : handle_(handle), sound_(sound), handed_(handed) {}

  bool runSlice() override {
    const size_t written = writtenSampleBytes(sound_);
    if (written > handed_) {
      if (warblet_host_audio_append(handle_, sound_.samples + handed_,
                                    static_cast<int>(written - handed_)) == 0) {
        return false;  // the page plays what it took, and no more
      }
      handed_ = written;
    }
    return handed_ < sound_.bytes;
  }

 private:
  int handle_;
  PcmSound sound_;
  size_t handed_;
};

// One sound of the page's; released with the sound.
class WebSound : public BackendSound {
 public:
  WebSound(int handle, std::unique_ptr<Feed> feed)
      : handle_(handle), feed_(std::move(feed)) {}
  ~WebSound() override {
    if (feed_) withdrawFromWaits(*feed_);
    warblet_host_audio_release(handle_);
  }
  WebSound(const WebSound&) = delete;
  WebSound& operator=(const WebSound&) = delete;

  void start() override { warblet_host_audio_start(handle_); }
  SoundProgress progress() override {
    const double position = warblet_host_audio_progress(handle_);
    if (position < 0) return SoundProgress{};
    return SoundProgress{static_cast<int64_t>(position), false};
  }

 private:
  int handle_;
  std::unique_ptr<Feed> feed_;
};

// Makes what is left of the sound where the page takes it whole: the image
// is made in the waits (no thread makes it), so their work is done here.
bool makeWhole(const PcmSound& sound) {
  while (writtenSampleBytes(sound) < sound.bytes) {
    if (!runWaitingWork()) return false;
  }
  return true;
}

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
    if (sound.bytes > static_cast<size_t>(INT32_MAX)) {
      return DeviceStatus::failure(DeviceFailure::kUnsupported,
                                   "the sound is too long for the browser");
    }
    const bool streams = warblet_host_audio_streams(
                             sound.format.channels, sound.format.bitsPerSample,
                             static_cast<int>(sound.format.sampleRate)) != 0;
    if (!streams && !makeWhole(sound)) {
      return DeviceStatus::failure(DeviceFailure::kUnsupported,
                                   "the sound could not be made whole");
    }
    const size_t first = writtenSampleBytes(sound);
    const int handle = warblet_host_audio_load(
        sound.samples, static_cast<int>(first), sound.format.channels,
        sound.format.bitsPerSample, static_cast<int>(sound.format.sampleRate),
        static_cast<int>(sound.bytes));
    if (handle <= 0) {
      return DeviceStatus::failure(DeviceFailure::kUnsupported,
                                   "the browser refused the sound");
    }
    std::unique_ptr<Feed> feed;
    if (first < sound.bytes) {
      feed = std::make_unique<Feed>(handle, sound, first);
      // The waits serve work whenever the image is made in them; otherwise
      // it is whole by now.
      handToWaits(*feed);
    }
    return std::unique_ptr<BackendSound>(
        std::make_unique<WebSound>(handle, std::move(feed)));
  }

  void close() override {}
};

}  // namespace

std::unique_ptr<AudioBackend> makeWebAudioBackend(
    const SoundFormat& /*likely*/) {
  return std::make_unique<WebAudioBackend>();
}

}  // namespace warblet
