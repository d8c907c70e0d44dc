// The SDL2 backend: a device per sound in its own format, the first opened
// in the likely format and kept for it. A device's callback pulls the
// sample bytes straight from the caller's samples, never past what is
// written, and hands SDL nothing before its sound starts. SDL's init, opens
// and closes wait on the server, so they run on a CallThread of their own
// within bounds; once one outlives its bound the backend is stalled and
// calls SDL no more. docs/audio.md tells why each step is as it is.
#include "devices/sdl/audio_output_sdl.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "devices/sdl/sdl_library.h"
#include "platform/audio_front.h"
#include "platform/call_thread.h"
#include "platform/device_status.h"

namespace warblet {
namespace {

// How long a call that waits on the sound server may take before the output
// counts as stalled: init with the first open, a later open, and the close
// of the whole output.
constexpr std::chrono::milliseconds kInitBound{2500};
constexpr std::chrono::milliseconds kOpenBound{2500};
constexpr std::chrono::milliseconds kCloseBound{1000};

// SDL's buffer in frames: 23 ms at 44100 Hz.
constexpr Uint16 kBufferFrames = 1024;

// How long a sound is played on after its last byte is handed over before
// it counts as heard: SDL tells nothing of what it and the server beneath it
// hold, so this covers a few of SDL's buffers and a server's own (SDL's
// PulseAudio driver asks the server for a buffer as long as its own).
constexpr uint64_t kHeldAheadMs = 250;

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

// What a device plays: the sample bytes of the sound loaded on it, in the
// caller's image. A device runs from its open on, and its callback, on SDL's
// audio thread, waits under the feed's own lock until the sound is started,
// so that the server is handed nothing before the sound's first bytes: a
// device left paused would stream silence ahead of them instead, and the
// sound would reach the speaker a whole buffer late. Once started the
// callback copies the bytes on, never past what `written` says is written;
// once the sound is released or has ended it plays silence.
enum class FeedState { kWaiting, kPlaying, kSilent };

struct Feed {
  std::mutex lock;
  std::condition_variable changed;
  FeedState state = FeedState::kWaiting;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t played = 0;
  const WrittenExtent* written = nullptr;  // counts the sample bytes made
  uint8_t silence = 0;
  // The bytes of silence handed on after the sound's last byte.
  size_t silentAfterEnd = 0;
  // How much of that makes sure the last byte has been heard: what SDL
  // and the server beneath it hold ahead (kHeldAheadMs of the format).
  size_t heldAhead = 0;
};

// How often a callback that has caught up with the image's writer looks
// again, so that a release is seen within that time too.
constexpr std::chrono::milliseconds kCatchUpStep{1};

// Waits until the feed's bytes up to `end` are written, or the sound is
// released meanwhile.
void waitUntilWritten(Feed& feed, std::unique_lock<std::mutex>& hold,
                      size_t end) {
  if (feed.written == nullptr) return;
  while (feed.state == FeedState::kPlaying && feed.written->written() < end) {
    feed.changed.wait_for(hold, kCatchUpStep);
  }
}

void SDLCALL pullSamples(void* userdata, Uint8* stream, int length) {
  Feed& feed = *static_cast<Feed*>(userdata);
  const size_t wanted = static_cast<size_t>(std::max(length, 0));
  std::unique_lock<std::mutex> hold(feed.lock);
  feed.changed.wait(hold, [&] { return feed.state != FeedState::kWaiting; });
  size_t taken = 0;
  if (feed.state == FeedState::kPlaying) {
    const size_t end = feed.played + std::min(wanted, feed.size - feed.played);
    waitUntilWritten(feed, hold, end);
    if (feed.state == FeedState::kPlaying) {
      taken = end - feed.played;
      if (taken > 0) {
        copySamples(feed.written, feed.data, feed.played, taken, stream);
      }
      feed.played = end;
    }
  }
  if (feed.state == FeedState::kPlaying && feed.played == feed.size) {
    feed.silentAfterEnd += wanted - taken;
  }
  std::memset(stream + taken, feed.silence, wanted - taken);
}

// A device with the feed its callback reads. The feed is shared with the
// calls that close the device later, so that it outlives the device.
struct Device {
  SDL_AudioDeviceID id = 0;
  std::shared_ptr<Feed> feed;
};

// What a call that opens a device answers: the device, 0 when it did not
// open, and SDL's reason then.
struct Opened {
  SDL_AudioDeviceID id = 0;
  std::string reason;
};

// The SDL format of a sound the front has checked.
SDL_AudioSpec deviceFormatFor(const SoundFormat& format) {
  SDL_AudioSpec wanted{};
  wanted.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  wanted.freq = static_cast<int>(format.sampleRate);
  wanted.channels = static_cast<Uint8>(format.channels);
  wanted.samples = kBufferFrames;
  return wanted;
}

bool sameFormat(const SDL_AudioSpec& a, const SDL_AudioSpec& b) {
  return a.freq == b.freq && a.format == b.format && a.channels == b.channels;
}

// Opens the default playback device in `format` exactly, running, its
// callback reading `feed` (which waits for a sound).
Opened openPlaybackDevice(const SdlLibrary& sdl, SDL_AudioSpec format,
                          Feed* feed) {
  feed->silence = format.format == AUDIO_U8 ? 0x80 : 0x00;
  format.callback = pullSamples;
  format.userdata = feed;
  const SDL_AudioDeviceID device =
      sdl.SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
  if (device == 0) return Opened{0, sdl.SDL_GetError()};
  sdl.SDL_PauseAudioDevice(device, 0);
  return Opened{device, {}};
}

// SDL's audio with the default device open in `format`, or 0 (and SDL's
// audio left as it was) when either fails.
Opened initAndOpenDefaultDevice(const SdlLibrary& sdl,
                                const SDL_AudioSpec& format, Feed* feed) {
  // Signals belong to the program, not to SDL.
  sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return Opened{0, sdl.SDL_GetError()};
  }
  Opened opened = openPlaybackDevice(sdl, format, feed);
  if (opened.id == 0) sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return opened;
}

// Points the device's feed at the sound's sample bytes, from their start.
void setFeed(const Device& device, const PcmSound& sound) {
  std::lock_guard<std::mutex> hold(device.feed->lock);
  device.feed->data = sound.samples;
  device.feed->size = sound.bytes;
  device.feed->played = 0;
  device.feed->written = sound.written;
  device.feed->silentAfterEnd = 0;
  device.feed->heldAhead =
      static_cast<size_t>(uint64_t{sound.byteRate()} * kHeldAheadMs / 1000);
}

// How far the device has got: what it has pulled, sound and silence after
// it, and ended once the silence after the sound's last byte covers what
// SDL and the server hold ahead (or the sound is silenced).
SoundProgress progressOf(const Device& device) {
  const Feed& feed = *device.feed;
  std::lock_guard<std::mutex> hold(device.feed->lock);
  SoundProgress progress;
  progress.position = static_cast<int64_t>(feed.played + feed.silentAfterEnd);
  progress.ended =
      feed.state == FeedState::kSilent ||
      (feed.state == FeedState::kPlaying && feed.played == feed.size &&
       feed.silentAfterEnd >= feed.heldAhead);
  return progress;
}

void setFeedState(const Device& device, FeedState state) {
  {
    std::lock_guard<std::mutex> hold(device.feed->lock);
    device.feed->state = state;
    if (state == FeedState::kSilent) device.feed->data = nullptr;
  }
  device.feed->changed.notify_all();
}

// Silences the device at once and lets go of the image: once this returns,
// SDL reads nothing of it. It does not wait on the server (the callback runs
// between SDL's waits); the close itself does, so it is left to the
// CallThread.
void silence(const Device& device) { setFeedState(device, FeedState::kSilent); }

DeviceStatus unavailable(std::string reason) {
  return DeviceStatus::failure(DeviceFailure::kUnavailable, std::move(reason));
}

DeviceStatus stalled() {
  return unavailable("the sound server does not answer");
}

class SdlBackend final : public AudioBackend {
 public:
  // SDL's library starts loading at once, while the caller goes on.
  explicit SdlBackend(const SoundFormat& likely)
      : likely_(deviceFormatFor(likely)) {
    sdlCalls_.post([] { loadSdlLibrary(); });
  }

  DeviceStatus open() override {
    if (state_ == State::kStalled) return stalled();
    silenceAlsaMessages();
    auto feed = std::make_shared<Feed>();
    const std::optional<Opened> opened = sdlCalls_.callWithin<Opened>(
        [feed, likely = likely_] {
          const SdlLibrary* sdl = loadSdlLibrary();
          return sdl == nullptr
                     ? Opened{0, "cannot load SDL2 (" +
                                     std::string(kSdlLibraryName) + ")"}
                     : initAndOpenDefaultDevice(*sdl, likely, feed.get());
        },
        kInitBound);
    if (!opened) {
      state_ = State::kStalled;
      return stalled();
    }
    if (opened->id == 0) return unavailable(opened->reason);
    sdl_ = loadSdlLibrary();
    keptDevice_ = Device{opened->id, feed};
    state_ = State::kOpen;
    return {};
  }

  DeviceResult<std::unique_ptr<BackendSound>> makeSound(
      const PcmSound& sound) override {
    if (state_ != State::kOpen) return stalled();
    const DeviceResult<Device> device =
        deviceFor(deviceFormatFor(sound.format));
    if (!device) return device.status();
    setFeed(*device, sound);
    return std::unique_ptr<BackendSound>(
        std::make_unique<SdlSound>(*this, *device));
  }

  void close() override {
    if (state_ == State::kOpen) {
      if (keptDevice_.id != 0) closeLater(keptDevice_);
      keptDevice_ = Device{};
      sdlCalls_.post([sdl = sdl_] { sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO); });
      sdlCalls_.waitIdleWithin(kCloseBound);
    } else if (state_ == State::kNotOpened) {
      // SDL's library may still be loading (a run that never came to
      // "Init sound"): the process does not end in the middle of that, with
      // the library's constructors on one thread and its destructors on
      // another.
      sdlCalls_.waitIdleWithin(kCloseBound);
    }
    state_ = State::kClosed;
  }

 private:
  // kStalled: a call to SDL outlived its bound; SDL is not called again.
  enum class State { kNotOpened, kOpen, kStalled, kClosed };

  // A sound plays on a device of its own; freed, it is silenced at once and
  // its device closed on the CallThread, unless SDL is stalled.
  class SdlSound final : public BackendSound {
   public:
    SdlSound(SdlBackend& backend, Device device)
        : backend_(backend), device_(std::move(device)) {}
    ~SdlSound() override {
      if (backend_.state_ == State::kOpen) {
        backend_.closeLater(device_);
      } else {
        silence(device_);
      }
    }
    void start() override { setFeedState(device_, FeedState::kPlaying); }
    SoundProgress progress() override { return progressOf(device_); }

   private:
    SdlBackend& backend_;
    const Device device_;
  };

  // The device kept from open when the sound is in the player's format,
  // else a new one, which replaces the kept device (closed first: one
  // device at a time); a failure when none opens (or the open outlived its
  // bound).
  DeviceResult<Device> deviceFor(const SDL_AudioSpec& wanted) {
    Device kept = std::exchange(keptDevice_, Device{});
    if (kept.id != 0 && sameFormat(wanted, likely_)) return kept;
    if (kept.id != 0) closeLater(kept);
    auto feed = std::make_shared<Feed>();
    const std::optional<Opened> opened = sdlCalls_.callWithin<Opened>(
        [sdl = sdl_, wanted, feed] {
          return openPlaybackDevice(*sdl, wanted, feed.get());
        },
        kOpenBound);
    if (!opened) {
      state_ = State::kStalled;
      return stalled();
    }
    if (opened->id == 0) return unavailable(opened->reason);
    return Device{opened->id, feed};
  }

  // Silences the device now and closes it on the CallThread, which keeps
  // its feed until then.
  void closeLater(const Device& device) {
    silence(device);
    sdlCalls_.post(
        [sdl = sdl_, device] { sdl->SDL_CloseAudioDevice(device.id); });
  }

  const SDL_AudioSpec likely_;  // the format of the device opened first
  State state_ = State::kNotOpened;
  const SdlLibrary* sdl_ = nullptr;  // set once open
  Device keptDevice_;                // opened by open(), not yet taken
  CallThread sdlCalls_;
};

}  // namespace

std::unique_ptr<AudioBackend> makeSdlBackend(const SoundFormat& likely) {
  return std::make_unique<SdlBackend>(likely);
}

}  // namespace warblet
