// The audio output on DirectSound. dsound.dll is loaded at run time, from
// the system directory only, and DirectSoundCreate taken from it, so that a
// system without it shows "Init sound .. FAIL" instead of failing to start.
// The cooperative level is set on the console window, or on the desktop
// window where the process has no console window. Each sound is a secondary
// buffer of its own in the sound's own format (the "fmt " chunk), made with
// DSBCAPS_GLOBALFOCUS so that it keeps playing whichever window has the
// focus, filled once and played once, not looping.
//
// DirectSound's buffers hold DSBSIZE_MIN to DSBSIZE_MAX bytes. A sound of
// fewer sample bytes (a tune without notes has one) is padded with silence
// up to the minimum; its length is still that of its own samples. A sound
// of more than DSBSIZE_MAX bytes (about 101 minutes at 44100 Hz, 8-bit mono)
// cannot be loaded.
//
// One mutex guards every operation, so that the close event may close the
// output while the main thread plays: once closed, every operation does
// nothing and a load fails.
// <windows.h> first: <dsound.h> and <mmreg.h> need its types.
// clang-format off
#include <windows.h>
#include <dsound.h>
#include <mmreg.h>
// clang-format on

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "devices/windows/windows_devices.h"
#include "platform/wav_format.h"

namespace warblet {
namespace {

constexpr uint16_t kPcmFormatCode = 1;

using DirectSoundCreateFunction = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*,
                                                   LPUNKNOWN);

// The buffer's size for `dataSize` sample bytes: whole frames only, and at
// least DSBSIZE_MIN, in whole frames; nothing when it is too large.
std::optional<DWORD> bufferBytesFor(size_t dataSize, uint16_t blockAlign) {
  const size_t whole = dataSize - dataSize % blockAlign;
  if (whole > DSBSIZE_MAX) return std::nullopt;
  size_t bytes = whole;
  while (bytes < DSBSIZE_MIN) bytes += blockAlign;
  return static_cast<DWORD>(bytes);
}

// The format as DirectSound takes it, or nothing for what is not plain PCM.
std::optional<WAVEFORMATEX> waveFormatFor(const WavFormat& format) {
  if (format.formatCode != kPcmFormatCode || format.blockAlign == 0 ||
      format.channels == 0 || format.sampleRate == 0) {
    return std::nullopt;
  }
  WAVEFORMATEX wave{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = format.channels;
  wave.nSamplesPerSec = format.sampleRate;
  wave.nAvgBytesPerSec = format.byteRate;
  wave.nBlockAlign = format.blockAlign;
  wave.wBitsPerSample = format.bitsPerSample;
  wave.cbSize = 0;
  return wave;
}

// Copies the samples into the buffer and fills the rest with silence.
bool fillBuffer(IDirectSoundBuffer* buffer, const uint8_t* samples,
                size_t sampleBytes, DWORD bufferBytes, uint8_t silence) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0;
  DWORD secondBytes = 0;
  if (FAILED(buffer->Lock(0, bufferBytes, &first, &firstBytes, &second,
                          &secondBytes, DSBLOCK_ENTIREBUFFER))) {
    return false;
  }
  const size_t copied = sampleBytes < firstBytes ? sampleBytes : firstBytes;
  std::memcpy(first, samples, copied);
  std::memset(static_cast<uint8_t*>(first) + copied, silence,
              firstBytes - copied);
  return SUCCEEDED(buffer->Unlock(first, firstBytes, second, secondBytes));
}

HWND cooperativeWindow() {
  HWND console = GetConsoleWindow();
  return console != nullptr ? console : GetDesktopWindow();
}

class DirectSoundOutput final : public AudioOutput {
 public:
  ~DirectSoundOutput() override { closeAudioOutput(); }

  bool initAudioOutput() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != State::kNotOpened) return state_ == State::kOpen;
    if (!openDevice()) {
      freeDevice();
      return false;
    }
    state_ = State::kOpen;
    return true;
  }

  using AudioOutput::loadWavSound;
  // A buffer is filled whole at its load, so an image still being written
  // is waited for first.
  std::optional<SoundHandle> loadWavSound(
      const uint8_t* image, size_t size,
      const WrittenExtent* written) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != State::kOpen) return std::nullopt;
    const std::optional<WavLayout> layout = findWavChunks(image, size);
    if (!layout) return std::nullopt;
    waitUntilWhole(written, size);
    IDirectSoundBuffer* buffer = createFilledBuffer(image, *layout);
    if (buffer == nullptr) return std::nullopt;
    const SoundHandle handle = nextHandle_++;
    sounds_[handle] = Sound{buffer, wavDurationMs(*layout)};
    return handle;
  }

  void startSound(SoundHandle sound) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = sounds_.find(sound);
    if (found != sounds_.end()) found->second.buffer->Play(0, 0, 0);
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
    stopAndRelease(found->second.buffer);
    sounds_.erase(found);
  }

  void closeAudioOutput() override {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [handle, sound] : sounds_) stopAndRelease(sound.buffer);
    sounds_.clear();
    freeDevice();
    state_ = State::kClosed;
  }

 private:
  enum class State { kNotOpened, kOpen, kClosed };

  struct Sound {
    IDirectSoundBuffer* buffer = nullptr;
    int64_t durationMs = 0;
  };

  bool openDevice() {
    library_ =
        LoadLibraryExW(L"dsound.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library_ == nullptr) return false;
    const auto create = reinterpret_cast<DirectSoundCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(library_, "DirectSoundCreate")));
    if (create == nullptr || FAILED(create(nullptr, &device_, nullptr)) ||
        device_ == nullptr) {
      return false;
    }
    return SUCCEEDED(
        device_->SetCooperativeLevel(cooperativeWindow(), DSSCL_PRIORITY));
  }

  void freeDevice() {
    if (device_ != nullptr) device_->Release();
    device_ = nullptr;
    if (library_ != nullptr) FreeLibrary(library_);
    library_ = nullptr;
  }

  IDirectSoundBuffer* createFilledBuffer(const uint8_t* image,
                                         const WavLayout& layout) {
    const std::optional<WAVEFORMATEX> format = waveFormatFor(layout.format);
    if (!format) return nullptr;
    const std::optional<DWORD> bytes =
        bufferBytesFor(layout.dataSize, format->nBlockAlign);
    if (!bytes) return nullptr;
    WAVEFORMATEX wave = *format;
    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    description.dwBufferBytes = *bytes;
    description.lpwfxFormat = &wave;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device_->CreateSoundBuffer(&description, &buffer, nullptr)) ||
        buffer == nullptr) {
      return nullptr;
    }
    const size_t sampleBytes =
        layout.dataSize - layout.dataSize % format->nBlockAlign;
    const uint8_t silence = format->wBitsPerSample == 8 ? 0x80 : 0x00;
    if (!fillBuffer(buffer, image + layout.dataOffset, sampleBytes, *bytes,
                    silence)) {
      buffer->Release();
      return nullptr;
    }
    return buffer;
  }

  static void stopAndRelease(IDirectSoundBuffer* buffer) {
    buffer->Stop();
    buffer->Release();
  }

  std::mutex lock_;
  State state_ = State::kNotOpened;
  HMODULE library_ = nullptr;
  IDirectSound* device_ = nullptr;
  std::map<SoundHandle, Sound> sounds_;
  SoundHandle nextHandle_ = 1;
};

}  // namespace

std::unique_ptr<AudioOutput> makeDirectSoundOutput() {
  return std::make_unique<DirectSoundOutput>();
}

}  // namespace warblet
