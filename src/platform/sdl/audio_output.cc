// The audio output on SDL2. Each sound gets a device of its own, opened in
// the sound's own format (SDL converts for the hardware) with the sample
// bytes queued and the device paused until the sound is started. SDL picks
// its backend (PulseAudio, PipeWire, ALSA, ...) at run time; SDL's own
// environment (SDL_AUDIODRIVER and the like) is left to SDL.
//
// One mutex guards every operation, so that the close event may close the
// output while the main thread plays: once closed, every operation does
// nothing and a load fails.
#include <SDL.h>
#include <dlfcn.h>

#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/sdl/sdl_audio_output.h"
#include "platform/wav_chunks.h"

namespace warblet {
namespace {

constexpr uint16_t kPcmFormatCode = 1;

// libasound reports every failed probe of a machine without sound as
// "ALSA lib ..." lines on standard error, which would land between the
// program's own lines. When the library is there, its messages go to a
// handler that drops them. The library stays loaded for the process's
// lifetime, so that the handler is still in place when SDL loads it.
void discardAlsaMessage(const char* /*file*/, int /*line*/,
                        const char* /*function*/, int /*error*/,
                        const char* /*format*/, ...) {}

void silenceAlsaMessages() {
  using Handler =
      void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  static std::once_flag once;
  std::call_once(once, [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    auto setHandler =
        reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(discardAlsaMessage);
  });
}

// The SDL format of a sound, or nothing for what SDL cannot play.
std::optional<SDL_AudioSpec> deviceFormatFor(const WavFormat& format) {
  if (format.formatCode != kPcmFormatCode || format.channels == 0 ||
      format.channels > UINT8_MAX || format.sampleRate == 0 ||
      format.sampleRate > static_cast<uint32_t>(INT_MAX)) {
    return std::nullopt;
  }
  SDL_AudioSpec wanted{};
  if (format.bitsPerSample == 8) {
    wanted.format = AUDIO_U8;
  } else if (format.bitsPerSample == 16) {
    wanted.format = AUDIO_S16LSB;
  } else {
    return std::nullopt;
  }
  wanted.freq = static_cast<int>(format.sampleRate);
  wanted.channels = static_cast<Uint8>(format.channels);
  wanted.samples = 0;         // SDL's default buffer, about 46 ms
  wanted.callback = nullptr;  // fed by SDL_QueueAudio
  return wanted;
}

// The sample bytes up to the last whole frame, for a format that
// deviceFormatFor took: a partial frame at the end is not part of the sound.
// The data size came from a 32-bit field, so the count fits SDL's length.
Uint32 wholeFrameBytes(const WavLayout& layout) {
  const size_t frameBytes =
      size_t{layout.format.channels} * (layout.format.bitsPerSample / 8);
  return static_cast<Uint32>(layout.dataSize - layout.dataSize % frameBytes);
}

// Opens the default playback device in `format` exactly; 0 when it cannot.
SDL_AudioDeviceID openPlaybackDevice(const SDL_AudioSpec& format) {
  return SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
}

class SdlAudioOutput final : public AudioOutput {
 public:
  ~SdlAudioOutput() override { closeAudioOutput(); }

  bool initAudioOutput() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != State::kNotOpened) return state_ == State::kOpen;
    silenceAlsaMessages();
    // Signals belong to the program, not to SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (!defaultDeviceOpens()) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    state_ = State::kOpen;
    return true;
  }

  std::optional<SoundHandle> loadWavSound(const uint8_t* image,
                                          size_t size) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != State::kOpen) return std::nullopt;
    const std::optional<WavLayout> layout = findWavChunks(image, size);
    if (!layout) return std::nullopt;
    const std::optional<SDL_AudioSpec> wanted = deviceFormatFor(layout->format);
    if (!wanted) return std::nullopt;
    const SDL_AudioDeviceID device = openPlaybackDevice(*wanted);
    if (device == 0) return std::nullopt;
    if (SDL_QueueAudio(device, image + layout->dataOffset,
                       wholeFrameBytes(*layout)) != 0) {
      SDL_CloseAudioDevice(device);
      return std::nullopt;
    }
    const SoundHandle handle = nextHandle_++;
    sounds_[handle] = Sound{device, wavDurationMs(*layout)};
    return handle;
  }

  void startSound(SoundHandle sound) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = sounds_.find(sound);
    if (found != sounds_.end()) SDL_PauseAudioDevice(found->second.device, 0);
  }

  int64_t soundDurationMs(SoundHandle sound) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = sounds_.find(sound);
    return found == sounds_.end() ? 0 : found->second.durationMs;
  }

  void releaseSound(SoundHandle sound) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = sounds_.find(sound);
    if (found == sounds_.end()) return;
    stopAndClose(found->second.device);
    sounds_.erase(found);
  }

  void closeAudioOutput() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ == State::kOpen) {
      for (const auto& [handle, sound] : sounds_) stopAndClose(sound.device);
      sounds_.clear();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    state_ = State::kClosed;
  }

 private:
  enum class State { kNotOpened, kOpen, kClosed };

  struct Sound {
    SDL_AudioDeviceID device = 0;
    int64_t durationMs = 0;
  };

  // A probe in the format the player uses, closed at once: SDL may start
  // with a backend that has no device behind it.
  static bool defaultDeviceOpens() {
    SDL_AudioSpec probe{};
    probe.freq = 44100;
    probe.format = AUDIO_U8;
    probe.channels = 1;
    const SDL_AudioDeviceID device = openPlaybackDevice(probe);
    if (device == 0) return false;
    SDL_CloseAudioDevice(device);
    return true;
  }

  static void stopAndClose(SDL_AudioDeviceID device) {
    SDL_PauseAudioDevice(device, 1);
    SDL_ClearQueuedAudio(device);
    SDL_CloseAudioDevice(device);
  }

  std::mutex lock_;
  State state_ = State::kNotOpened;
  std::map<SoundHandle, Sound> sounds_;
  SoundHandle nextHandle_ = 1;
};

}  // namespace

std::unique_ptr<AudioOutput> makeSdlAudioOutput() {
  return std::make_unique<SdlAudioOutput>();
}

}  // namespace warblet
