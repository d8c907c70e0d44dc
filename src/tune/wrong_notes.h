// The wrong notes of a tune in Warblet's notation, found where they stand:
// every token of the note text that the player reports as a wrong note (no
// note token, or a name not in the note table), in the order the player
// meets them, each with its line and column in the text as decoded, before
// normalising (see SourceCursor, conversion_report.h), the tempo header
// passed over as the player passes over it. Pure: reads only `source`; memory
// is that of one normalised copy of it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/text.h"
#include "synth/tone.h"
#include "tune/conversion_report.h"

namespace warblet {

struct WrongNote {
  SourcePosition position;
  Text token;
};

using WrongNoteSink = std::function<void(const WrongNote&)>;

// Calls `visit` with each wrong note of `source`; returns how many there
// were.
int64_t findWrongNotes(TextView source, const WrongNoteSink& visit);

}  // namespace warblet
