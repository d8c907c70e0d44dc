// A Warblet tune read the way the player reads it, for the writers that
// turn it into another form (RTTTL, MIDI): the normalised text, the tempo
// header's tempo (a random one drawn from `random` exactly as the player
// draws it, and said so) and the note text, with where that begins. The
// player's own tempo lines are not shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/random_source.h"
#include "platform/text.h"

namespace warblet {

struct TuneAsPlayed {
  Text text;  // normalised
  int32_t tempo = 0;
  bool tempoDrawn = false;  // a negative tempo was replaced by a random one
  Text noteText;
  size_t headerUnits = 0;  // the header's units in `text`, its space included
};

TuneAsPlayed readTuneAsPlayed(TextView source, RandomSource& random);

// Calls visit(token, nonBlanks) for every space-separated token of a
// normalised note text, with the number of non-blank units of the tune
// before it (for SourceCursor::atNonBlank); `nonBlanksBefore` counts those
// of the header.
template <typename Visit>
void forEachNoteToken(TextView noteText, size_t nonBlanksBefore, Visit visit) {
  size_t position = 0;
  size_t nonBlanks = nonBlanksBefore;
  while (position < noteText.size()) {
    size_t end = noteText.find(u' ', position);
    if (end == TextView::npos) end = noteText.size();
    visit(noteText.substr(position, end - position), nonBlanks);
    nonBlanks += end - position;
    position = end + 1;
  }
}

// The non-blank units of the header of `tune` (its space is blank).
inline size_t headerNonBlanks(const TuneAsPlayed& tune) {
  return tune.headerUnits == 0 ? 0 : tune.headerUnits - 1;
}

}  // namespace warblet
