// The audio output: plays PCM samples held in memory, once and in the
// background. Safe to call from the close-event thread while the main
// thread uses it; after closeAudioOutput() every operation does nothing and
// loads fail. No operation waits on a sound server for long: an init or a
// load that gets no answer fails within a few seconds, releaseSound()
// silences at once, closeAudioOutput() gives up after about a second, and
// soundProgress() never waits. A failure answers with its kind and the
// system's reason. Every system's output is the one front
// (platform/audio_front.h) over that system's list of backends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/device_status.h"
#include "platform/written_extent.h"

namespace warblet {

using SoundHandle = int64_t;

inline constexpr int64_t kMostWaitedAheadMs = 2000;

// The format of a sound's samples: interleaved frames of `channels`
// samples, 8-bit unsigned or 16-bit signed little-endian.
struct SoundFormat {
  uint16_t channels = 1;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 8;
};

// Where the device stands with a sound. `ended`: the device has played the
// sound's last sample, or will play nothing more of it (released, failed,
// never known). `position` counts what the device has taken of the sound so
// far, in a unit of the output's own: it only grows, and it stands still
// where the sound is held up (the server stopped, the program stopped).
struct SoundProgress {
  int64_t position = 0;
  bool ended = true;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Opens the default playback device; a failure when there is no usable
  // one. Once open, a later call succeeds at once.
  virtual DeviceStatus initAudioOutput() = 0;
  // Loads `bytes` sample bytes at `samples` in `format` (a trailing part
  // frame is not played). They are played from there, not copied: the
  // caller keeps them, unchanged, until it has released the sound; after
  // that the output reads nothing of them. `written`, when not null, counts
  // the leading sample bytes made so far by a writer still at work, and
  // lives as long as the samples: what plays never goes past it. The bytes
  // are taken from where `written` locates them (the writer's ring, maybe)
  // and let go of once taken; what the output waits for is never more than
  // kMostWaitedAheadMs of sound past what it has let go of. A failure
  // when the format is refused (kUnsupported), the output is not open
  // (kClosed) or its device fails.
  virtual DeviceResult<SoundHandle> loadSound(const SoundFormat& format,
                                              const uint8_t* samples,
                                              size_t bytes,
                                              const WrittenExtent* written) = 0;
  // The same for a whole RIFF/WAVE PCM image: the format of its "fmt "
  // chunk with the bytes of its "data" chunk; kUnsupported for an image
  // that is not one.
  virtual DeviceResult<SoundHandle> loadWavSound(const uint8_t* image,
                                                 size_t size) = 0;
  // Starts the sound from its first frame, not looping, and returns at once.
  virtual void startSound(SoundHandle sound) = 0;
  // floor(frames * 1000 / rate) in 64-bit arithmetic; 0 for an unknown handle.
  virtual int64_t soundDurationMs(SoundHandle sound) = 0;
  // How far the sound has got.
  virtual SoundProgress soundProgress(SoundHandle sound) = 0;
  // Stops the sound if it still plays and releases it: what the device
  // holds of it and has not played yet is not heard.
  virtual void releaseSound(SoundHandle sound) = 0;
  // Releases every sound left, then the output itself.
  virtual void closeAudioOutput() = 0;
};

}  // namespace warblet
