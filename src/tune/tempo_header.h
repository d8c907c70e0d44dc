// The optional tempo header: a first field "TEMPO=<number>" in any letter
// case sets the tempo (quarter notes per minute); the rest is the note text.
// The first field runs up to and including the first space, so a text without
// a space has no header. Every "TEMPO=" in the upper-cased field is removed
// before the number is read. What it found is given with the tempo, for the
// caller to tell; it prints nothing.
#pragma once

#include <cstdint>

#include "platform/random_source.h"
#include "platform/text.h"

namespace warblet {

inline constexpr int32_t kDefaultTempo = 156;
inline constexpr int32_t kRandomTempoLow = 125;
inline constexpr int32_t kRandomTempoHigh = 240;

// How the tempo was set: by no header (the default tempo), by the header's
// value, or at random for a negative value.
enum class TempoFound { kNoHeader, kValue, kNegative };

struct TempoHeader {
  int32_t tempo = kDefaultTempo;  // never negative
  Text noteText;
  TempoFound found = TempoFound::kNoHeader;
};

// The leading integer of a value text: optional sign, "$" hex or "%" binary,
// accumulated modulo 2^32 and read as two's complement.
int32_t parseLeadingInteger(TextView valueText);

// Where parseTempoHeader() would split a normalised text, and whether it
// finds a header there; it draws nothing. `noteText` views `text`.
struct TempoHeaderSplit {
  bool hasHeader = false;
  TextView noteText;
};
TempoHeaderSplit splitTempoHeader(TextView text);

// Reads the header of a normalised text. A negative value is replaced by a
// random tempo from 125 to 240.
TempoHeader parseTempoHeader(TextView text, RandomSource& random);

// The same, taking the text's storage for the note text instead of a copy
// of it (one text's worth less memory at the peak).
TempoHeader parseTempoHeader(Text&& text, RandomSource& random);

}  // namespace warblet
