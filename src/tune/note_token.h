// One note token ("4C2", "8#D", "16-", "4.E3") parsed into a NoteSpec. The
// parser does not know note names; the synthesiser decides whether the name
// is a note.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/text.h"

namespace warblet {

struct NoteSpec {
  Text noteName;               // from the upper-cased token, e.g. "C", "#F"
  int32_t durationUnits = 0;   // thirty-second notes; 0 is possible
  int32_t octave = 1;          // frequency multiplier
};

// Nothing when the token has no digit run or its first number is not
// positive after the wrap-around modulo 2^32.
std::optional<NoteSpec> parseNoteToken(TextView token);

}  // namespace warblet
