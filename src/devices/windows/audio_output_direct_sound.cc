// The DirectSound backend: dsound.dll loaded from the system directory, a
// secondary buffer per sound in its own format, filled once where the
// sound fits kRingMs and otherwise a looping ring refilled behind the play
// cursor, never past what is written. Every call into DirectSound runs on a
// CallThread of its own within bounds; once one outlives its bound the
// backend is stalled. A failure names the call, its HRESULT and the
// system's words. docs/audio.md tells why each step is as it is.
// <windows.h> first: <dsound.h> and <mmreg.h> need its types.
// clang-format off
#include <windows.h>
#include <dsound.h>
#include <mmreg.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "devices/windows/system_error.h"
#include "devices/windows/windows_devices.h"
#include "platform/audio_front.h"
#include "platform/call_thread.h"
#include "platform/device_status.h"

namespace warblet {
namespace {

// How long a call that waits on the sound server may take before the output
// counts as stalled: init, a load, and the close of the whole output.
constexpr std::chrono::milliseconds kInitBound{2500};
constexpr std::chrono::milliseconds kLoadBound{2500};
constexpr std::chrono::milliseconds kCloseBound{1000};

// The ring of a long sound, and how often it is refilled.
constexpr int64_t kRingMs = 2000;
constexpr std::chrono::milliseconds kRefillPeriod{20};
// How often a load that waits for the ring's first fill looks again.
constexpr std::chrono::milliseconds kWrittenStep{1};
// How long a look at a sound's progress waits for the CallThread; past it
// the sound counts as not moved.
constexpr std::chrono::milliseconds kProgressBound{200};
// A buffer that plays moves its play cursor all the time: one whose cursor
// has stood still this long plays nothing (its server stopped answering),
// and the sound counts as ended.
constexpr std::chrono::milliseconds kStandStillBound{500};

using DirectSoundCreateFunction = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*,
                                                   LPUNKNOWN);

DeviceStatus unavailable(std::string reason) {
  return DeviceStatus::failure(DeviceFailure::kUnavailable, std::move(reason));
}

DeviceStatus stalled() {
  return unavailable("the sound server does not answer");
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

// The format as DirectSound takes it.
WAVEFORMATEX waveFormatFor(const PcmSound& sound) {
  WAVEFORMATEX wave{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = sound.format.channels;
  wave.nSamplesPerSec = sound.format.sampleRate;
  wave.nAvgBytesPerSec = sound.byteRate();
  wave.nBlockAlign = sound.frameBytes();
  wave.wBitsPerSample = sound.format.bitsPerSample;
  wave.cbSize = 0;
  return wave;
}

// The ring's size for a format: kRingMs in whole frames, within
// DirectSound's limits.
DWORD ringBytesFor(const WAVEFORMATEX& format) {
  const int64_t bytes = int64_t{format.nAvgBytesPerSec} * kRingMs / 1000;
  const int64_t frames = std::max<int64_t>(bytes / format.nBlockAlign, 1);
  int64_t whole = frames * format.nBlockAlign;
  while (whole < DSBSIZE_MIN) whole += format.nBlockAlign;
  const int64_t largest = DSBSIZE_MAX - DSBSIZE_MAX % format.nBlockAlign;
  return static_cast<DWORD>(std::min(whole, largest));
}

// The buffer of a sound that fits: its whole frames, at least DSBSIZE_MIN.
DWORD wholeBufferBytesFor(size_t soundBytes, uint16_t blockAlign) {
  size_t bytes = soundBytes;
  while (bytes < DSBSIZE_MIN) bytes += blockAlign;
  return static_cast<DWORD>(bytes);
}

HWND cooperativeWindow() {
  HWND console = GetConsoleWindow();
  return console != nullptr ? console : GetDesktopWindow();
}

// DirectSound itself, once created; touched on the CallThread only.
struct Device {
  HMODULE library = nullptr;
  IDirectSound* sound = nullptr;
};

void freeDevice(const Device& device) {
  if (device.sound != nullptr) device.sound->Release();
  if (device.library != nullptr) FreeLibrary(device.library);
}

// What the creation made: a device, or (with none) why not.
struct Created {
  Device device;
  std::string reason;
};

Created failedCreation(const Device& device, std::string reason) {
  freeDevice(device);
  return {Device{}, std::move(reason)};
}

Created createDevice() {
  Device device;
  device.library =
      LoadLibraryExW(L"dsound.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (device.library == nullptr) {
    return failedCreation(
        device, "cannot load dsound.dll: " + systemReason(GetLastError()));
  }
  const auto create =
      reinterpret_cast<DirectSoundCreateFunction>(reinterpret_cast<void*>(
          GetProcAddress(device.library, "DirectSoundCreate")));
  if (create == nullptr) {
    return failedCreation(device, "dsound.dll has no DirectSoundCreate: " +
                                      systemReason(GetLastError()));
  }
  const HRESULT created = create(nullptr, &device.sound, nullptr);
  if (FAILED(created) || device.sound == nullptr) {
    return failedCreation(device,
                          directSoundReason("DirectSoundCreate", created));
  }
  const HRESULT level =
      device.sound->SetCooperativeLevel(cooperativeWindow(), DSSCL_PRIORITY);
  if (FAILED(level)) {
    return failedCreation(device,
                          directSoundReason("SetCooperativeLevel", level));
  }
  return {device, ""};
}

enum class StreamState { kWaiting, kPlaying, kSilent };

// One sound's buffer and what it plays: the sample bytes in the caller's
// image. The state, the image's place and the copies out of it are guarded
// by `lock`, so that once a release has set kSilent nothing more is read of
// the image; the rest is the CallThread's.
struct Stream {
  std::mutex lock;
  StreamState state = StreamState::kWaiting;
  const uint8_t* data = nullptr;           // the sample bytes, in the image
  size_t size = 0;                         // whole frames only
  const WrittenExtent* written = nullptr;  // counts the sample bytes made
  uint8_t silence = 0;

  IDirectSoundBuffer* buffer = nullptr;
  DWORD bufferBytes = 0;
  bool ring = false;
  uint64_t filled = 0;  // bytes of the sound, then silence, put in the buffer
  uint64_t played = 0;  // bytes the play cursor has passed
  DWORD lastCursor = 0;
  bool stopped = false;
  // Where progressOf() last found the play cursor, and when it moved.
  int64_t lookedAt = -1;
  std::chrono::steady_clock::time_point movedAt;
  std::atomic<bool> refillHandedOver{false};
};

// How many of the sound's bytes from `from` on may be copied now: those the
// writer has written, and no more than `wanted`. Called under the lock.
size_t copyableBytes(const Stream& stream, uint64_t from, size_t wanted) {
  if (from >= stream.size) return 0;
  size_t end = stream.size;
  if (stream.written != nullptr) {
    end = std::min(end, stream.written->written());
  }
  if (end <= from) return 0;
  return static_cast<size_t>(std::min<uint64_t>(end - from, wanted));
}

// Copies the next bytes of the stream (the sound's, then silence) into one
// locked region of the buffer; the number copied, short where the sound's
// writer has not come further.
size_t copyInto(Stream& stream, uint8_t* region, size_t bytes) {
  std::lock_guard<std::mutex> hold(stream.lock);
  if (stream.state == StreamState::kSilent) return 0;
  const size_t fromSound = copyableBytes(stream, stream.filled, bytes);
  if (fromSound > 0) {
    copySamples(stream.written, stream.data, static_cast<size_t>(stream.filled),
                fromSound, region);
  }
  size_t copied = fromSound;
  if (stream.filled + fromSound >= stream.size) {
    std::memset(region + fromSound, stream.silence, bytes - fromSound);
    copied = bytes;
  }
  stream.filled += copied;
  return copied;
}

// Fills `bytes` of the buffer from `offset` with the stream's next bytes;
// DirectSound's answer to the lock and unlock.
HRESULT fillBuffer(Stream& stream, DWORD offset, DWORD bytes) {
  if (bytes == 0) return DS_OK;
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0;
  DWORD secondBytes = 0;
  const HRESULT locked = stream.buffer->Lock(offset, bytes, &first, &firstBytes,
                                             &second, &secondBytes, 0);
  if (FAILED(locked)) return locked;
  DWORD used = static_cast<DWORD>(
      copyInto(stream, static_cast<uint8_t*>(first), firstBytes));
  DWORD usedSecond = 0;
  if (used == firstBytes && second != nullptr) {
    usedSecond = static_cast<DWORD>(
        copyInto(stream, static_cast<uint8_t*>(second), secondBytes));
  }
  return stream.buffer->Unlock(first, used, second, usedSecond);
}

// On the CallThread: the ring's part that has played is filled with what
// follows, and the buffer stops once the sound's end has played.
void refill(Stream& stream) {
  if (stream.buffer == nullptr || stream.stopped) return;
  {
    std::lock_guard<std::mutex> hold(stream.lock);
    if (stream.state != StreamState::kPlaying) return;
  }
  DWORD cursor = 0;
  DWORD writeCursor = 0;
  if (FAILED(stream.buffer->GetCurrentPosition(&cursor, &writeCursor))) return;
  stream.played +=
      (cursor + stream.bufferBytes - stream.lastCursor) % stream.bufferBytes;
  stream.lastCursor = cursor;
  if (stream.played >= stream.size) {
    stream.buffer->Stop();
    stream.stopped = true;
    return;
  }
  const uint64_t ahead = stream.filled - std::min(stream.filled, stream.played);
  if (ahead >= stream.bufferBytes) return;
  fillBuffer(stream, static_cast<DWORD>(stream.filled % stream.bufferBytes),
             static_cast<DWORD>(stream.bufferBytes - ahead));
}

// On the CallThread: how far the buffer has played, in bytes from the
// sound's start, and whether it has played to its end: a ring once its
// refills have seen the end pass the play cursor (and stopped it), a
// buffer played once when DirectSound has stopped it at its end.
SoundProgress progressOf(Stream& stream) {
  SoundProgress progress;
  if (stream.buffer == nullptr) return progress;
  if (stream.ring) {
    progress.position = static_cast<int64_t>(stream.played);
    progress.ended = stream.stopped;
    return progress;
  }
  DWORD cursor = 0;
  DWORD writeCursor = 0;
  DWORD status = 0;
  if (FAILED(stream.buffer->GetStatus(&status)) ||
      FAILED(stream.buffer->GetCurrentPosition(&cursor, &writeCursor))) {
    return progress;
  }
  progress.ended = (status & DSBSTATUS_PLAYING) == 0;
  progress.position = progress.ended ? int64_t{stream.bufferBytes} : cursor;
  return progress;
}

// progressOf(), ended as well once the position has stood still for
// kStandStillBound while the buffer should play.
SoundProgress progressOrStandStill(Stream& stream) {
  SoundProgress progress = progressOf(stream);
  const auto now = std::chrono::steady_clock::now();
  if (progress.position != stream.lookedAt) {
    stream.lookedAt = progress.position;
    stream.movedAt = now;
  } else if (now - stream.movedAt >= kStandStillBound) {
    progress.ended = true;
  }
  return progress;
}

// On the CallThread: a buffer for the stream's sound, filled as far as it
// goes (the whole sound, or the ring's first turn); empty, or why
// DirectSound refused.
std::string createBuffer(IDirectSound* device, Stream& stream,
                         WAVEFORMATEX format) {
  DSBUFFERDESC description{};
  description.dwSize = sizeof description;
  description.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
  description.dwBufferBytes = stream.bufferBytes;
  description.lpwfxFormat = &format;
  IDirectSoundBuffer* buffer = nullptr;
  const HRESULT created =
      device->CreateSoundBuffer(&description, &buffer, nullptr);
  if (FAILED(created) || buffer == nullptr) {
    return directSoundReason("CreateSoundBuffer", created);
  }
  stream.buffer = buffer;
  const HRESULT filled = fillBuffer(stream, 0, stream.bufferBytes);
  if (FAILED(filled)) {
    buffer->Release();
    stream.buffer = nullptr;
    return directSoundReason("Lock or Unlock", filled);
  }
  return "";
}

void stopAndRelease(Stream& stream) {
  if (stream.buffer == nullptr) return;
  stream.buffer->Stop();
  stream.buffer->Release();
  stream.buffer = nullptr;
}

// Waits until the first `bytes` of the stream's sound are written, or a
// close of the output has begun; false for the latter.
bool waitUntilWritten(const Stream& stream, size_t bytes,
                      const std::atomic<bool>& interrupted) {
  if (stream.written == nullptr) return true;
  while (stream.written->written() < bytes) {
    if (interrupted) return false;
    std::this_thread::sleep_for(kWrittenStep);
  }
  return true;
}

// Marks the stream silent: no refill reads its image from now on.
void silence(Stream& stream) {
  std::lock_guard<std::mutex> hold(stream.lock);
  stream.state = StreamState::kSilent;
  stream.data = nullptr;
}

// A sound's buffer, played once from its start; freed, it is silenced at
// once and released on the CallThread.
class DirectSoundSound final : public BackendSound {
 public:
  DirectSoundSound(std::shared_ptr<CallThread> calls,
                   std::shared_ptr<Stream> stream)
      : calls_(std::move(calls)), stream_(std::move(stream)) {}
  ~DirectSoundSound() override {
    silence(*stream_);
    calls_->post([stream = stream_] { stopAndRelease(*stream); });
  }

  void start() override {
    {
      std::lock_guard<std::mutex> hold(stream_->lock);
      if (stream_->state != StreamState::kWaiting) return;
      stream_->state = StreamState::kPlaying;
    }
    calls_->post([stream = stream_] {
      if (stream->buffer != nullptr) {
        stream->buffer->Play(0, 0, stream->ring ? DSBPLAY_LOOPING : 0);
      }
    });
    if (stream_->ring) startRefills();
  }

  // Asked of the CallThread, where every call into DirectSound is made;
  // where it does not answer in time, the sound has not moved.
  SoundProgress progress() override {
    {
      std::lock_guard<std::mutex> hold(stream_->lock);
      if (stream_->state == StreamState::kSilent) return SoundProgress{};
      if (stream_->state == StreamState::kWaiting) {
        return SoundProgress{0, false};
      }
    }
    const std::optional<SoundProgress> progress =
        calls_->callWithin<SoundProgress>(
            [stream = stream_] { return progressOrStandStill(*stream); },
            kProgressBound);
    if (progress) lastProgress_ = *progress;
    lastProgress_.ended = progress && progress->ended;
    return lastProgress_;
  }

 private:
  // A thread of the ring's own hands a refill over every kRefillPeriod
  // (one at a time) until the stream is silenced.
  void startRefills() {
    std::thread([calls = calls_, stream = stream_] {
      while (true) {
        {
          std::lock_guard<std::mutex> hold(stream->lock);
          if (stream->state == StreamState::kSilent) return;
        }
        if (!stream->refillHandedOver.exchange(true)) {
          calls->post([stream] {
            refill(*stream);
            stream->refillHandedOver = false;
          });
        }
        std::this_thread::sleep_for(kRefillPeriod);
      }
    }).detach();
  }

  const std::shared_ptr<CallThread> calls_;
  const std::shared_ptr<Stream> stream_;
  SoundProgress lastProgress_{0, false};  // the last answer of the CallThread
};

class DirectSoundBackend final : public AudioBackend {
 public:
  DeviceStatus open() override {
    if (state_ == State::kStalled) return stalled();
    const std::optional<Created> created =
        calls_->callWithin<Created>(createDevice, kInitBound);
    if (!created) {
      state_ = State::kStalled;
      return stalled();
    }
    if (created->device.sound == nullptr) return unavailable(created->reason);
    device_ = created->device;
    state_ = State::kOpen;
    return {};
  }

  // A load waits for the image's writer only as far as the buffer's first
  // fill.
  DeviceResult<std::unique_ptr<BackendSound>> makeSound(
      const PcmSound& sound) override {
    if (state_ != State::kOpen) return stalled();
    WAVEFORMATEX format = waveFormatFor(sound);
    auto stream = std::make_shared<Stream>();
    stream->data = sound.samples;
    stream->size = sound.bytes;
    stream->written = sound.written;
    stream->silence = sound.silence();
    const DWORD ring = ringBytesFor(format);
    stream->ring = stream->size > ring;
    stream->bufferBytes =
        stream->ring ? ring
                     : wholeBufferBytesFor(stream->size, format.nBlockAlign);
    if (!waitUntilWritten(*stream, std::min<size_t>(stream->size, ring),
                          interrupted_)) {
      return unavailable("the audio output is closing");
    }
    const std::optional<std::string> refused = calls_->callWithin<std::string>(
        [device = device_.sound, stream, format] {
          return createBuffer(device, *stream, format);
        },
        kLoadBound);
    if (!refused || !refused->empty()) {
      // A creation still under way copies nothing of the image from now on.
      silence(*stream);
      if (!refused) {
        state_ = State::kStalled;
        return stalled();
      }
      return unavailable(*refused);
    }
    return std::unique_ptr<BackendSound>(
        std::make_unique<DirectSoundSound>(calls_, stream));
  }

  void close() override {
    if (state_ == State::kOpen) {
      calls_->post([device = device_] { freeDevice(device); });
      calls_->waitIdleWithin(kCloseBound);
    }
    device_ = Device{};
    state_ = State::kClosed;
  }

  void interrupt() override { interrupted_ = true; }

 private:
  // kStalled: a call into DirectSound outlived its bound; no more are made.
  enum class State { kNotOpened, kOpen, kStalled, kClosed };

  State state_ = State::kNotOpened;
  Device device_;  // set once open; used on the CallThread only
  std::atomic<bool> interrupted_{false};
  // Shared with the sounds and the rings' refill threads, which may outlive
  // the backend.
  std::shared_ptr<CallThread> calls_ = std::make_shared<CallThread>();
};

}  // namespace

std::unique_ptr<AudioBackend> makeDirectSoundBackend(
    const SoundFormat& /*likely*/) {
  return std::make_unique<DirectSoundBackend>();
}

}  // namespace warblet
