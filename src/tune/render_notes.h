// Planning the note text's tones: each space-separated token is parsed and
// planned as a tone; a wrong note is handed to the caller's sink and
// replaced by a short rest.
//
// The walk takes the fields between single spaces and stops at the first
// empty one. A note of u units lasts trunc(u * 1000.0 * 7.5 / tempo) ms, the
// rest after a wrong note trunc(1875.0 / tempo) ms. A tempo of 0 gives no
// finite length, so there every note and rest lasts 0 ms: the tune renders
// as silence (its wrong notes are still reported).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/text.h"
#include "synth/tone.h"
#include "synth/tone_plan.h"

namespace warblet {

// A wrong note as the walk finds it: the token exactly as written in the
// note text, its place there (the number of the token, from 1) and how many
// wrong notes the walk has found with it (1 for the first).
struct WrongToken {
  TextView token;
  int64_t tokenNumber = 0;
  int32_t count = 0;
};

// Told of each wrong note, in the order of the text; may be empty.
using WrongTokenSink = std::function<void(const WrongToken&)>;

// The length of a note of `durationUnits` thirty-second notes at `tempo`, in
// whole milliseconds truncated toward zero (saturated at the ends of
// int32_t); 0 at tempo 0.
int32_t noteLengthMs(int32_t durationUnits, int32_t tempo);

// The length of the rest that replaces a wrong note; 0 at tempo 0.
int32_t wrongNoteRestMs(int32_t tempo);

// Plans every tone of `noteText`: `plan` then describes exactly the samples
// that the reference synthesis (tests/support/reference_synthesis.h) leaves
// for it in a new one-frame buffer, to be made later (see
// synth/pcm8_render.h). Returns the number of wrong notes, each handed to
// `wrongNotes` as it is found. May throw std::bad_alloc when the plan
// cannot grow.
int32_t planNotes(TonePlan& plan, float volume, TextView noteText,
                  int32_t tempo, const WrongTokenSink& wrongNotes = {});

// The walk's wrong notes alone, handed to `wrongNotes` as planNotes() hands
// them on, without planning or rendering; returns their
// number.
int32_t findWrongTokens(TextView noteText, const WrongTokenSink& wrongNotes);

// planNotes()'s walk a token at a time, for a note text that comes in
// pieces: each call plans one (non-empty) token exactly as planNotes() does
// and finds the same wrong notes. `plan` must outlive it.
class NotePlanning {
 public:
  NotePlanning(TonePlan& plan, float volume, int32_t tempo,
               WrongTokenSink wrongNotes = {})
      : plan_(plan),
        volume_(volume),
        tempo_(tempo),
        sink_(std::move(wrongNotes)) {}
  // May throw std::bad_alloc when the plan cannot grow.
  void planToken(TextView token);
  int32_t wrongNotes() const { return wrongNotes_; }

 private:
  TonePlan& plan_;
  float volume_;
  int32_t tempo_;
  WrongTokenSink sink_;
  int64_t tokens_ = 0;
  int32_t wrongNotes_ = 0;
};

// What the note walk finds in `noteText`, without rendering: the
// tokens that sound (notes and rests of the table) and the wrong notes.
struct NoteTally {
  int64_t notes = 0;
  int64_t wrongNotes = 0;
};
NoteTally tallyNotes(TextView noteText);

// The number of frames that rendering `noteText` onto a new one-frame buffer
// would leave, computed without rendering or allocating. 64-bit, saturating
// at INT64_MAX, so it cannot overflow for any text.
int64_t countTuneFrames(TextView noteText, int32_t tempo, int32_t sampleRate);

}  // namespace warblet
