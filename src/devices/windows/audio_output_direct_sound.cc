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
// This is the backend behind the audio front (platform/audio_front.h),
// which checks the image and calls it under its lock, one call at a time.
// A failure answers with the call that failed, its HRESULT and the system's
// words for it.
// <windows.h> first: <dsound.h> and <mmreg.h> need its types.
// clang-format off
#include <windows.h>
#include <dsound.h>
#include <mmreg.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "devices/windows/system_error.h"
#include "devices/windows/windows_devices.h"
#include "platform/audio_front.h"
#include "platform/device_status.h"

namespace warblet {
namespace {

using DirectSoundCreateFunction = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*,
                                                   LPUNKNOWN);

DeviceStatus unavailable(std::string reason) {
  return DeviceStatus::failure(DeviceFailure::kUnavailable, std::move(reason));
}

// DirectSound's failure: the call and its HRESULT, with the system's words
// for it where it has any.
std::string directSoundReason(const char* call, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX",
                static_cast<unsigned long>(result));
  return std::string(call) + " failed (" + code +
         "): " + systemReason(static_cast<DWORD>(result));
}

// The buffer's size for `bytes` sample bytes (whole frames): at least
// DSBSIZE_MIN, in whole frames; nothing when it is too large.
std::optional<DWORD> bufferBytesFor(size_t bytes, uint16_t blockAlign) {
  if (bytes > DSBSIZE_MAX) return std::nullopt;
  size_t padded = bytes;
  while (padded < DSBSIZE_MIN) padded += blockAlign;
  return static_cast<DWORD>(padded);
}

// The format as DirectSound takes it.
WAVEFORMATEX waveFormatFor(const WavFormat& format) {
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
HRESULT fillBuffer(IDirectSoundBuffer* buffer, const PcmSound& sound,
                   DWORD bufferBytes) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0;
  DWORD secondBytes = 0;
  const HRESULT locked =
      buffer->Lock(0, bufferBytes, &first, &firstBytes, &second, &secondBytes,
                   DSBLOCK_ENTIREBUFFER);
  if (FAILED(locked)) return locked;
  const size_t copied = sound.bytes < firstBytes ? sound.bytes : firstBytes;
  std::memcpy(first, sound.samples, copied);
  std::memset(static_cast<uint8_t*>(first) + copied, sound.silence(),
              firstBytes - copied);
  return buffer->Unlock(first, firstBytes, second, secondBytes);
}

HWND cooperativeWindow() {
  HWND console = GetConsoleWindow();
  return console != nullptr ? console : GetDesktopWindow();
}

// A secondary buffer, filled, that plays once from its start.
class DirectSoundSound final : public BackendSound {
 public:
  explicit DirectSoundSound(IDirectSoundBuffer* buffer) : buffer_(buffer) {}
  ~DirectSoundSound() override {
    buffer_->Stop();
    buffer_->Release();
  }
  void start() override { buffer_->Play(0, 0, 0); }

 private:
  IDirectSoundBuffer* const buffer_;
};

class DirectSoundBackend final : public AudioBackend {
 public:
  DeviceStatus open() override {
    DeviceStatus opened = openDevice();
    if (!opened.ok()) freeDevice();
    return opened;
  }

  // A buffer is filled whole when it is made, so an image still being
  // written is waited for first.
  DeviceResult<std::unique_ptr<BackendSound>> makeSound(
      const PcmSound& sound) override {
    const std::optional<DWORD> bytes =
        bufferBytesFor(sound.bytes, sound.format.blockAlign);
    if (!bytes) {
      return DeviceStatus::failure(
          DeviceFailure::kUnsupported,
          "more sample bytes than a DirectSound buffer holds");
    }
    if (sound.written != nullptr) {
      waitUntilWhole(sound.written, sound.dataOffset + sound.bytes);
    }
    WAVEFORMATEX wave = waveFormatFor(sound.format);
    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    description.dwBufferBytes = *bytes;
    description.lpwfxFormat = &wave;
    IDirectSoundBuffer* buffer = nullptr;
    const HRESULT created =
        device_->CreateSoundBuffer(&description, &buffer, nullptr);
    if (FAILED(created) || buffer == nullptr) {
      return unavailable(directSoundReason("CreateSoundBuffer", created));
    }
    const HRESULT filled = fillBuffer(buffer, sound, *bytes);
    if (FAILED(filled)) {
      buffer->Release();
      return unavailable(directSoundReason("Lock or Unlock", filled));
    }
    return std::unique_ptr<BackendSound>(
        std::make_unique<DirectSoundSound>(buffer));
  }

  void close() override { freeDevice(); }

 private:
  DeviceStatus openDevice() {
    library_ =
        LoadLibraryExW(L"dsound.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library_ == nullptr) {
      return unavailable("cannot load dsound.dll: " +
                         systemReason(GetLastError()));
    }
    const auto create = reinterpret_cast<DirectSoundCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(library_, "DirectSoundCreate")));
    if (create == nullptr) {
      return unavailable("dsound.dll has no DirectSoundCreate: " +
                         systemReason(GetLastError()));
    }
    const HRESULT created = create(nullptr, &device_, nullptr);
    if (FAILED(created) || device_ == nullptr) {
      return unavailable(directSoundReason("DirectSoundCreate", created));
    }
    const HRESULT level =
        device_->SetCooperativeLevel(cooperativeWindow(), DSSCL_PRIORITY);
    if (FAILED(level)) {
      return unavailable(directSoundReason("SetCooperativeLevel", level));
    }
    return {};
  }

  void freeDevice() {
    if (device_ != nullptr) device_->Release();
    device_ = nullptr;
    if (library_ != nullptr) FreeLibrary(library_);
    library_ = nullptr;
  }

  HMODULE library_ = nullptr;
  IDirectSound* device_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioOutput> makeDirectSoundOutput() {
  return makeAudioFront(std::make_unique<DirectSoundBackend>());
}

}  // namespace warblet
