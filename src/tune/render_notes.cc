/*
 * Walks a note text token by token and turns each token into a tone, or into a silent rest when it
 * is no note. walkToken() hands the tone to a callback, which planNotes() and NotePlanning aim at
 * a TonePlan. The functions that only count or look for wrong notes judge tokens with
 * playableNote() instead, so both ways must accept the same names, or the counts would part from
 * the plan.
 */
#include "tune/render_notes.h"

#include <cmath>
#include <optional>
#include <utility>

#include "synth/rounding.h"
#include "tune/note_token.h"

namespace warblet {
namespace {

constexpr char16_t kTokenSeparator = u' ';
constexpr double kMillisecondsPerSecond = 1000.0;
// A quarter note at tempo 1 lasts 60 s, and a thirty-second is an eighth of that.
constexpr double kSecondsPerUnitAtTempo1 = 7.5;
// A quarter of a thirty-second, in milliseconds: 7500 / 4.
constexpr double kWrongNoteRestAtTempo1 = 1875.0;
constexpr char16_t kRestName[] = u"-";
constexpr float kRestVolume = 0.0F;

// Calls `visit` with each field of `noteText` in order, and its number from
// 1, up to the first empty field.
template <typename Visit>
void forEachToken(TextView noteText, Visit visit) {
  size_t start = 0;
  int64_t number = 0;
  while (true) {
    const size_t end = noteText.find(kTokenSeparator, start);
    const TextView token = noteText.substr(
        start, end == TextView::npos ? TextView::npos : end - start);
    if (token.empty()) return;
    visit(token, ++number);
    if (end == TextView::npos) return;
    // After a trailing space `start` equals the text's size, where substr() still gives an empty
    // view, so the walk ends at the empty-field test.
    start = end + 1;
  }
}

// The parsed note, when the token is one and its name is in the table.
std::optional<NoteSpec> playableNote(TextView token) {
  std::optional<NoteSpec> note = parseNoteToken(token);
  if (note && !NoteFrequencyTable::lookup(note->noteName)) return std::nullopt;
  return note;
}

// Counts the wrong note (saturating) and tells `sink` of it.
void foundWrongNote(const WrongTokenSink& sink, TextView token,
                    int64_t tokenNumber, int32_t& wrongNotes) {
  if (wrongNotes < INT32_MAX) ++wrongNotes;
  if (sink) sink({token, tokenNumber, wrongNotes});
}

// `frames` must be 0 or more, or the subtraction itself would overflow.
int64_t saturatingAdd(int64_t total, int64_t frames) {
  return total > INT64_MAX - frames ? INT64_MAX : total + frames;
}

}  // namespace

int32_t noteLengthMs(int32_t durationUnits, int32_t tempo) {
  // Dividing by 0 would give an infinity, or NaN for 0 units. Otherwise 8 units at tempo 156 are
  // 60000 / 156 = 384.6, cut to 384; a negative tempo gives a negative length.
  if (tempo == 0) return 0;
  const double ms =
      ((static_cast<double>(durationUnits) * kMillisecondsPerSecond) *
       kSecondsPerUnitAtTempo1) /
      static_cast<double>(tempo);
  return saturatingInt32(std::trunc(ms));
}

int32_t wrongNoteRestMs(int32_t tempo) {
  if (tempo == 0) return 0;
  return saturatingInt32(
      std::trunc(kWrongNoteRestAtTempo1 / static_cast<double>(tempo)));
}

namespace {

// One token of the note walk:
// `append(volume, ms, name, octave)` adds one tone and answers whether its
// name was in the table.
template <typename Append>
void walkToken(float volume, TextView token, int64_t tokenNumber, int32_t tempo,
               const WrongTokenSink& sink, int32_t& wrongNotes, Append append) {
  const std::optional<NoteSpec> note = parseNoteToken(token);
  // The callback judges the name while adding the tone, so a false answer must mean that it added
  // nothing, or the rest below would come on top. The sink hears of the wrong note before that
  // rest is added.
  if (note && append(volume, noteLengthMs(note->durationUnits, tempo),
                     TextView(note->noteName), note->octave)) {
    return;
  }
  foundWrongNote(sink, token, tokenNumber, wrongNotes);
  // The rest is always in the table, so this append always succeeds.
  static_cast<void>(
      append(kRestVolume, wrongNoteRestMs(tempo), TextView(kRestName), 1));
}

template <typename Append>
int32_t walkNotes(float volume, TextView noteText, int32_t tempo,
                  const WrongTokenSink& sink, Append append) {
  int32_t wrongNotes = 0;
  forEachToken(noteText, [&](TextView token, int64_t number) {
    walkToken(volume, token, number, tempo, sink, wrongNotes, append);
  });
  return wrongNotes;
}

}  // namespace

int32_t planNotes(TonePlan& plan, float volume, TextView noteText,
                  int32_t tempo, const WrongTokenSink& wrongNotes) {
  return walkNotes(
      volume, noteText, tempo, wrongNotes,
      [&](float toneVolume, int32_t ms, TextView name, int32_t octave) {
        return planTone(plan, toneVolume, ms, name, octave);
      });
}

int32_t findWrongTokens(TextView noteText, const WrongTokenSink& wrongNotes) {
  int32_t found = 0;
  forEachToken(noteText, [&](TextView token, int64_t number) {
    if (!playableNote(token)) {
      foundWrongNote(wrongNotes, token, number, found);
    }
  });
  return found;
}

void NotePlanning::planToken(TextView token) {
  // Counting up first gives the first token number 1, as forEachToken() does.
  walkToken(volume_, token, ++tokens_, tempo_, sink_, wrongNotes_,
            [&](float toneVolume, int32_t ms, TextView name, int32_t octave) {
              return planTone(plan_, toneVolume, ms, name, octave);
            });
}

NoteTally tallyNotes(TextView noteText) {
  NoteTally tally;
  forEachToken(noteText, [&](TextView token, int64_t /*number*/) {
    ++(playableNote(token) ? tally.notes : tally.wrongNotes);
  });
  return tally;
}

int64_t countTuneFrames(TextView noteText, int32_t tempo, int32_t sampleRate) {
  // The new buffer's own frame. Each tone starts on the last frame before it, so it adds only its
  // own count: "4A 8X 16-" at tempo 156 and 44100 Hz gives 1 + 16934 + 529 + 4234 = 21698.
  int64_t frames = 1;
  forEachToken(noteText, [&](TextView token, int64_t /*number*/) {
    const std::optional<NoteSpec> note = playableNote(token);
    const int32_t ms = note ? noteLengthMs(note->durationUnits, tempo)
                            : wrongNoteRestMs(tempo);
    frames = saturatingAdd(frames, toneFrameCount(sampleRate, ms));
  });
  return frames;
}

}  // namespace warblet
