#include "front/tune_sound.h"

#include <system_error>

#include "synth/tone.h"

namespace warblet {
namespace {

// Whether the plan's bytes go through a ring: a tune longer than the ring,
// where a thread can make them beside the player.
bool playsThroughRing(const TonePlan& plan) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  static_cast<void>(plan);
  return false;  // no threads: the waits make a whole image
#else
  return plan.frameCount() > int64_t{kPcm8RingPieces} * kPcm8PieceBytes;
#endif
}

}  // namespace

bool prepareTuneSound(const TonePlan& plan, TuneSound& sound) {
  sound.frames = plan.frameCount();
  if (playsThroughRing(plan)) {
    try {
      sound.ring = std::make_unique<Pcm8RingRendering>(plan, sound.written, 0);
      return true;
    } catch (const std::system_error&) {
      // No thread to make the ring's bytes: a whole image, as below.
    }
  }
  if (!reserveWavImage(plan.frameCount(), plan.sampleRate(), sound.image)) {
    return false;
  }
  // The plan holds the image's frames, so the image always takes it.
  sound.rendering =
      startWavImageRendering(plan, pcm8BackgroundWorkers(plan.frameCount()),
                             sound.image, sound.written);
  return true;
}

void startMakingTuneSound(TuneSound& sound) {
  if (sound.rendering != nullptr) sound.rendering->startWorkers();
  if (sound.ring != nullptr) sound.ring->startWorker();
}

DeviceResult<SoundHandle> loadTuneSound(const TuneSound& sound,
                                        AudioOutput& audio) {
  // A ring's bytes lie where `written` locates them, from its start on.
  const uint8_t* samples =
      sound.ring != nullptr ? sound.ring->start() : sound.image.samples();
  return audio.loadSound(kTuneFormat, samples,
                         static_cast<size_t>(sound.frames), &sound.written);
}

}  // namespace warblet
