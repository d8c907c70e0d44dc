// One note token ("4C2", "8#D", "16-", "4.E3") parsed into a NoteSpec; the
// note table decides whether its name is a note. Only four things in a token
// count, all read from its upper-cased copy: the first run of digits (the
// denominator of the length, which must be positive), a second run of digits
// (the octave, taken only when there are exactly two runs), any '.' (a dotted
// note), and the first run of the name characters '#', ',', 'A' to 'Z' and '-'
// (the name). Every other unit only separates runs. Stateless; safe on any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/text.h"

namespace warblet {

struct NoteSpec {
  Text noteName;              // from the upper-cased token, e.g. "C", "#F"
  int32_t durationUnits = 0;  // thirty-second notes; 0 is possible
  int32_t octave = 1;         // frequency multiplier
};

// Nothing when the token has no digit run or its first number is not
// positive after the wrap-around modulo 2^32.
std::optional<NoteSpec> parseNoteToken(TextView token);

bool isDigitUnit(char16_t unit);  // '0' to '9'
bool isNameUnit(char16_t unit);   // '#', ',', 'A' to 'Z', '-'

// Calls `visit(run)` for every maximal run of units that satisfy `member`,
// left to right.
template <typename Member, typename Visit>
void forEachRun(TextView text, Member member, Visit visit) {
  size_t position = 0;
  while (position < text.size()) {
    if (!member(text[position])) {
      ++position;
      continue;
    }
    const size_t start = position;
    while (position < text.size() && member(text[position])) ++position;
    visit(text.substr(start, position - start));
  }
}

// The decimal digits of a run, accumulated modulo 2^32 and read as a
// two's-complement 32-bit number.
int32_t wrappedDecimalValue(TextView digits);

}  // namespace warblet
