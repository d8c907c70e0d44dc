// TonePlan: a tune's tones laid out on its frames before any sample exists,
// so that the samples can be made in any order, in pieces or on several
// threads, and still come out exactly as appendTone() makes them.
//
// A tune rendered by appendTone() onto a new one-frame buffer holds
// 1 + the sum of every tone's k frames. Tone t starts at frame s_t (the sum
// of the k of the tones before it) and writes its values i = 0 .. k there;
// its value k is overwritten by the next tone's value 0, so tone t decides
// frames s_t .. s_t + k - 1, and the last tone also decides the tune's last
// frame. A plan keeps only the tones that can sound (k > 0, a pitch and an
// amplitude other than 0): every other frame is 0.
//
// A plan is a plain value; it is built on one thread and may then be read
// from any number of threads at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "synth/tone.h"

namespace warblet {

struct PlannedTone {
  int64_t start;      // the frame of its value 0
  int64_t frames;     // k, at least 1
  double pitch;       // whole hertz, not 0
  int32_t amplitude;  // not 0
};

class TonePlan {
 public:
  TonePlan(int32_t sampleRate, int32_t bitsPerSample)
      : sampleRate_(sampleRate), bitsPerSample_(bitsPerSample) {}

  int32_t sampleRate() const { return sampleRate_; }
  int32_t bitsPerSample() const { return bitsPerSample_; }
  // 1 + the k of every tone planned so far; saturates at INT64_MAX.
  int64_t frameCount() const { return frames_; }
  // The tones that sound, in frame order.
  const std::vector<PlannedTone>& tones() const { return tones_; }
  // Whether the last tone planned sounds, so that the tune's last frame
  // holds its value k (otherwise that frame is 0).
  bool endsInSound() const { return endsInSound_; }

  // Adds a tone of k frames at `pitch` and `amplitude` behind the others.
  // May throw std::bad_alloc, leaving the plan as it was.
  void addTone(int64_t k, double pitch, int32_t amplitude);

 private:
  int32_t sampleRate_;
  int32_t bitsPerSample_;
  int64_t frames_ = 1;
  bool endsInSound_ = false;
  std::vector<PlannedTone> tones_;
};

// appendTone()'s counterpart: plans the tone that appendTone() would
// append, with the same frame count, pitch and amplitude. False (and
// nothing planned) when `noteName` is not in the table.
bool planTone(const NoteFrequencyTable& frequencies, TonePlan& plan,
              float volume, int32_t durationMs, TextView noteName,
              int32_t octave);

}  // namespace warblet
