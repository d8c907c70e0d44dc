// TonePlan: a tune's tones laid out on its frames before any sample exists,
// so that the samples can be made in any order, in pieces or on several
// threads, and still come out exactly as appendTone() makes them. Only the
// tones that can sound are kept, each kind of tone once; every other frame
// is 0. A mark every kTonesPerMark tones lets a reader start near any
// frame. A plain value, built on one thread, then read from any number at
// once. See "How the tones are laid out" in docs/performance.md.
#pragma once

#include <cstddef>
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

inline constexpr size_t kMaxToneKinds = size_t{1} << 14;
inline constexpr size_t kTonesPerMark = 256;

class TonePlan {
 public:
  TonePlan(int32_t sampleRate, int32_t bitsPerSample)
      : sampleRate_(sampleRate), bitsPerSample_(bitsPerSample) {}

  int32_t sampleRate() const { return sampleRate_; }
  int32_t bitsPerSample() const { return bitsPerSample_; }
  // 1 + the k of every tone planned so far; saturates at INT64_MAX.
  int64_t frameCount() const { return frames_; }
  // The number of tones that sound.
  size_t toneCount() const { return toneCount_; }
  // Whether the last tone planned sounds, so that the tune's last frame
  // holds its value k (otherwise that frame is 0).
  bool endsInSound() const { return endsInSound_; }
  // The bytes the plan holds, for the curious (tests, benchmarks).
  size_t heldBytes() const;

  // Adds a tone of k frames at `pitch` and `amplitude` behind the others.
  // May throw std::bad_alloc, leaving the plan as it was.
  void addTone(int64_t k, double pitch, int32_t amplitude);

  // The tones that sound, in frame order, from the first that decides a
  // frame at or after `frame` (a little before it, at worst the tones of
  // one mark: a reader skips those that end before it). The plan must
  // outlive the reader and not change while it reads.
  class Reader {
   public:
    // The next tone; false after the last.
    bool next(PlannedTone& tone);
    // Whether the tone next() gave last is the plan's last.
    bool atLast() const { return index_ == plan_->toneCount_; }

   private:
    friend class TonePlan;
    explicit Reader(const TonePlan& plan) : plan_(&plan) {}
    const TonePlan* plan_;
    size_t index_ = 0;   // tones read
    size_t offset_ = 0;  // into the code
    int64_t end_ = 0;    // start + frames of the tone read last
  };
  Reader tonesFrom(int64_t frame) const;

 private:
  struct Kind {
    int64_t frames;
    double pitch;
    int32_t amplitude;
  };
  struct Mark {
    int64_t start;  // of tone number index * kTonesPerMark
    size_t offset;  // its code
    int64_t end;    // start + frames of the tone before it
  };

  // The kind's number, added if new; kMaxToneKinds when there is no room.
  size_t kindNumber(const Kind& kind);
  void growKindSlots();

  int32_t sampleRate_;
  int32_t bitsPerSample_;
  int64_t frames_ = 1;
  bool endsInSound_ = false;
  size_t toneCount_ = 0;
  int64_t end_ = 0;  // start + frames of the last tone that sounds
  std::vector<uint8_t> code_;
  std::vector<Mark> marks_;
  std::vector<Kind> kinds_;
  std::vector<uint32_t> kindSlots_;  // open addressing: kind number + 1
};

// appendTone()'s counterpart: plans the tone that appendTone() would
// append, with the same frame count, pitch and amplitude. False (and
// nothing planned) when `noteName` is not in the table.
bool planTone(TonePlan& plan, float volume, int32_t durationMs,
              TextView noteName, int32_t octave);

}  // namespace warblet
