// The audio output: plays PCM WAV data held in memory, once and in the
// background. Every operation is safe to call from the close-event thread
// while the main thread uses the output; after closeAudioOutput() every
// operation does nothing and loads fail.
//
// No operation waits on a sound server for long: one that does not answer
// makes initAudioOutput() and loadWavSound() fail within a few seconds,
// releaseSound() silences the sound at once without waiting for the device
// to close, and closeAudioOutput() gives up waiting after about a second,
// leaving what it could not free to the end of the process.
//
// A failed init or load answers with its kind and the system's reason (or
// what the output refuses in the image); every output of a system is made
// as one AudioBackend behind the one front (platform/audio_front.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/device_status.h"
#include "platform/written_extent.h"

namespace warblet {

using SoundHandle = int64_t;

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
  // Loads a RIFF/WAVE PCM image. The sample bytes are played from the image
  // itself, not copied: the caller keeps the image, unchanged, until it has
  // released the sound (releaseSound() or closeAudioOutput()); after that
  // the output reads nothing of it. A failure when the image is refused
  // (kUnsupported), the output is not open (kClosed) or its device fails.
  DeviceResult<SoundHandle> loadWavSound(const uint8_t* image, size_t size) {
    return loadWavSound(image, size, nullptr);
  }
  // The same for an image that is still being written from the front, as
  // `written` (when not null) tells: its header is written, and `written`
  // lives as long as the image. What plays never goes past what is written:
  // where the sound catches up with the writer it waits for it.
  virtual DeviceResult<SoundHandle> loadWavSound(
      const uint8_t* image, size_t size, const WrittenExtent* written) = 0;
  // Starts the sound from its first frame, not looping, and returns at once.
  virtual void startSound(SoundHandle sound) = 0;
  // floor(frames * 1000 / rate) in 64-bit arithmetic; 0 for an unknown handle.
  virtual int64_t soundDurationMs(SoundHandle sound) = 0;
  // How far the sound has got; never waits on the device.
  virtual SoundProgress soundProgress(SoundHandle sound) = 0;
  // Stops the sound if it still plays and releases it: what the device
  // holds of it and has not played yet is not heard.
  virtual void releaseSound(SoundHandle sound) = 0;
  // Releases every sound left, then the output itself.
  virtual void closeAudioOutput() = 0;
};

}  // namespace warblet
