// The outcome of every conversion between the notations (RTTTL, Warblet's
// notation and MIDI, either way): the text written, or the problem that kept
// it from being written, with the number of approximations reported.
#pragma once

#include <cstdint>
#include <string>

#include "tune/conversion_report.h"

namespace warblet {

struct ConvertedTune {
  bool converted = false;
  std::string text;  // ASCII (a MIDI file's bytes), complete only when
                     // `converted`
  ConversionProblem problem;
  int64_t approximations = 0;
  int64_t notesRead = 0;  // the notes and pauses of the source (RTTTL's only)
};

}  // namespace warblet
