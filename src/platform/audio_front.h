// The one front of every audio output, over an ordered list of backends:
// init opens the first backend that opens, in order, and every later call
// goes to it. The front holds the output's state, the lock that lets the
// close event close it while the main thread plays, the registry of sounds
// by handle, the check of each format and each sound's length. A backend
// only opens, makes a sound (which starts, tells its progress to its
// drained end, and stops when freed) and closes, called under the front's
// lock one call at a time. See docs/audio.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio_output.h"
#include "platform/device_status.h"
#include "platform/written_extent.h"

namespace warblet {

// A sound the front has checked: 8 or 16 bits, 1 to 255 channels, a rate
// from 1 to INT_MAX whose byte rate 32 bits hold; its sample bytes, whole
// frames only, live until the sound is freed.
struct PcmSound {
  SoundFormat format;
  const uint8_t* samples = nullptr;
  size_t bytes = 0;
  // Counts the leading sample bytes that are written; null when all are.
  // Nothing may be played past it.
  const WrittenExtent* written = nullptr;
  int64_t durationMs = 0;

  uint16_t frameBytes() const {
    return static_cast<uint16_t>(format.channels * (format.bitsPerSample / 8));
  }
  uint32_t byteRate() const { return format.sampleRate * frameBytes(); }
  // The sample value of silence: 128 for 8-bit samples, 0 for 16-bit ones.
  uint8_t silence() const { return format.bitsPerSample == 8 ? 0x80 : 0x00; }
};

// One sound made by a backend, not started when it is made. Destroying it
// stops it if it plays and frees it; from then on it reads nothing of the
// caller's samples.
class BackendSound {
 public:
  virtual ~BackendSound() = default;
  // Plays the sound from its first frame, once, and returns at once.
  virtual void start() = 0;
  // How far the device has got with it (AudioOutput::soundProgress()):
  // ended only once its last sample has been heard (drained).
  virtual SoundProgress progress() = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Opens the default playback device. After a failure the front may ask
  // again.
  virtual DeviceStatus open() = 0;
  // Makes a sound, once the device is open; a failure when the device
  // cannot play or hold it.
  virtual DeviceResult<std::unique_ptr<BackendSound>> makeSound(
      const PcmSound& sound) = 0;
  // Closes the device, once, after every sound is freed; also when it was
  // never opened, or its open failed. interrupt() comes first, from any
  // thread and without the front's lock: a backend whose open() or
  // makeSound() waits on a server gives that wait up then.
  virtual void close() = 0;
  virtual void interrupt() {}
};

// Makes a backend, which may begin to reach its device at once and ready
// it for `likely`, the format the first sound will most likely have.
using AudioBackendMaker =
    std::function<std::unique_ptr<AudioBackend>(const SoundFormat& likely)>;

// The output over `backends`, in order. The first is made at once; a later
// one only once every one before it has failed to open. Where none opens,
// the init answers the last one's kind with every reason, in order, joined
// by "; ".
std::unique_ptr<AudioOutput> makeAudioFront(
    std::vector<AudioBackendMaker> backends, const SoundFormat& likely);

// The format and sample bytes of a whole RIFF/WAVE PCM image (`bytes` the
// data chunk's own size), or why it is not one (kUnsupported).
struct WavSound {
  SoundFormat format;
  const uint8_t* samples = nullptr;
  size_t bytes = 0;
};
DeviceResult<WavSound> readWavSound(const uint8_t* image, size_t size);

}  // namespace warblet
