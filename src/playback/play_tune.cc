#include "playback/play_tune.h"

#include "front/status.h"
#include "synth/wav_image.h"

namespace warblet {

// Placeholder: the time line without hours, minutes and seconds yet.
Text timeLineText(int64_t /*lengthMs*/) { return u"  Time: 00:00:00"; }

void playTune(const SampleBuffer& buffer, int32_t sampleRate,
              int32_t bitsPerSample, StatusConsole& console,
              AudioOutput& audio, Clock& clock) {
  WavImage image(1, 0);
  buildWavImage(buffer, sampleRate, bitsPerSample, image);
  printStatus(console, u"Playing..", 0, kColourDefault);
  const std::optional<SoundHandle> sound =
      audio.loadWavSound(image.data(), image.size());
  if (!sound) {
    printStatus(console, kFailureMarker, 0, kColourDefault);
    return;
  }
  printStatus(console, kSuccessMarker, 0, kColourDefault);
  audio.startSound(*sound);
  printStatus(console, timeLineText(audio.soundDurationMs(*sound)), 1,
              kColourDarkGrey);
  clock.sleepMs(audio.soundDurationMs(*sound) + kPlaybackSlackMs);
  audio.releaseSound(*sound);
}

}  // namespace warblet
