// A normalised tune text taken in pieces, as streamTuneText() hands it on:
// its tempo read as parseTempoHeader() reads it, and its notes planned as
// planNotes() plans them, token by token, keeping only the plan, a token cut
// by a piece's end and the first field. The wrong notes go to its sink; the
// caller reads how the tempo was set from headerText() (with the same draw).
// Once the plan's frames pass `frameLimit` it plans no more (tooLong()).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/random_source.h"
#include "platform/text.h"
#include "synth/tone.h"
#include "synth/tone_plan.h"
#include "tune/render_notes.h"

namespace warblet {

class StreamedTune {
 public:
  // `plan` and `random` must outlive it.
  StreamedTune(TonePlan& plan, float volume, RandomSource& random,
               WrongTokenSink wrongNotes, int64_t frameLimit);

  // The next piece of the text. May throw std::bad_alloc.
  void take(TextView piece);
  // After the last piece.
  void finish();

  // What parseTempoHeader() reads the header from: the first field with its
  // space, or the whole text when it has none.
  const Text& headerText() const { return firstField_; }
  int32_t tempo() const { return tempo_; }
  int32_t wrongNotes() const { return planning_ ? planning_->wrongNotes() : 0; }
  bool tooLong() const { return tooLong_; }

 private:
  void readHeader(bool hasSpace);
  void planToken(TextView token);

  TonePlan& plan_;
  float volume_;
  RandomSource& random_;
  WrongTokenSink wrongNotes_;
  int64_t frameLimit_;
  Text firstField_;
  bool headerRead_ = false;
  int32_t tempo_ = 0;
  std::optional<NotePlanning> planning_;
  Text cut_;  // a token cut by the end of a piece
  bool tooLong_ = false;
};

}  // namespace warblet
