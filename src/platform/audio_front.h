// The one front of every audio output: the AudioOutput the programs use,
// doing once what every system's output needs, and an AudioBackend behind
// it that only opens its device, makes a sound, starts it, stops and frees
// it, and closes.
//
// The front holds the lock that lets the close event close the output while
// the main thread plays (a close is announced before the lock is taken, so
// that loads cannot keep it waiting one after another), the output's state
// (not opened, open, closed), the registry of the loaded sounds by handle,
// the check of each image and the sound's length. It plays plain PCM only:
// a RIFF/WAVE image whose chunks findWavChunks() finds, format code 1, 8 or
// 16 bits per sample, 1 to 255 channels, a rate from 1 to INT_MAX and a
// byte rate that 32 bits hold. The sample bytes end at the last whole
// frame, and the length is wavDurationMs() of the image.
//
// Every call of the backend is made under the front's lock, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio_output.h"
#include "platform/device_status.h"
#include "platform/wav_format.h"
#include "platform/written_extent.h"

namespace warblet {

// A sound the front has checked: its format, with the block align and byte
// rate that its channels, bits and rate make, and its sample bytes in the
// caller's image, which lives until the sound is freed.
struct PcmSound {
  WavFormat format;
  const uint8_t* samples = nullptr;  // the first sample byte
  size_t bytes = 0;                  // whole frames only
  size_t dataOffset = 0;             // where `samples` lie in the image
  // Counts the image's bytes that are written, from its first (the header's
  // among them); null when the image is whole. Nothing may be played past
  // it: see AudioOutput::loadWavSound().
  const WrittenExtent* written = nullptr;
  // wavDurationMs() of the image: from the data chunk's own size.
  int64_t durationMs = 0;

  // The sample value of silence: 128 for 8-bit samples, 0 for 16-bit ones.
  uint8_t silence() const { return format.bitsPerSample == 8 ? 0x80 : 0x00; }
};

// One sound made by a backend, not started when it is made. Destroying it
// stops it if it plays and frees it; from then on it reads nothing of the
// caller's image.
class BackendSound {
 public:
  virtual ~BackendSound() = default;
  // Plays the sound from its first frame, once, and returns at once.
  virtual void start() = 0;
  // How far the device has got with it (AudioOutput::soundProgress()):
  // ended only once its last sample has been heard, which for a device
  // that holds samples ahead is after the last one was handed over.
  virtual SoundProgress progress() = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Opens the default playback device. After a failure the front may ask
  // again.
  virtual DeviceStatus open() = 0;
  // Makes a sound from `sound`, once the device is open; a failure when the
  // device cannot play or hold it.
  virtual DeviceResult<std::unique_ptr<BackendSound>> makeSound(
      const PcmSound& sound) = 0;
  // Closes the device, once, after every sound is freed; also when it was
  // never opened, or its open failed.
  virtual void close() = 0;
  // A close has begun: called from any thread, without the front's lock,
  // before close(). A backend whose open() or makeSound() waits on a server
  // gives up that wait now, so that the close is not kept waiting.
  virtual void interrupt() {}
};

// The output that plays through `backend`.
std::unique_ptr<AudioOutput> makeAudioFront(
    std::unique_ptr<AudioBackend> backend);

// The front's check of an image: its sound, or why it cannot be played
// (kUnsupported). For the backends' tests and the front's own.
DeviceResult<PcmSound> checkPcmImage(const uint8_t* image, size_t size);

}  // namespace warblet
