/*
 * Turns a request for a tone into a PlannedTone and running totals, looking the name up before the
 * plan changes.
 */
#include "synth/tone_plan.h"

#include <optional>

namespace warblet {

void TonePlan::addTone(int64_t k, double pitch, int32_t amplitude) {
  const bool sounds = k > 0 && pitch != 0.0 && amplitude != 0;
  // The start is the current last frame, which value 0 overwrites; push_back goes first because it
  // may throw.
  if (sounds) tones_.push_back({frames_ - 1, k, pitch, amplitude});
  endsInSound_ = sounds;
  frames_ = k > INT64_MAX - frames_ ? INT64_MAX : frames_ + k;
}

bool planTone(const NoteFrequencyTable& frequencies, TonePlan& plan,
              float volume, int32_t durationMs, TextView noteName,
              int32_t octave) {
  const int64_t k = toneFrameCount(plan.sampleRate(), durationMs);
  frequencies.fillIfEmpty();
  const std::optional<float> baseHz = frequencies.lookup(noteName);
  if (!baseHz) return false;
  plan.addTone(k, tonePitch(*baseHz, octave),
               toneAmplitude(volume, plan.bitsPerSample()));
  return true;
}

}  // namespace warblet
