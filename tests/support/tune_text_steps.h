// The tune text's normalisation written out step by step, as slowly and
// directly as it is stated, for the tests and the fuzz targets to hold the
// real normaliseTuneText() against. Not for the program: it copies the whole
// text at every step.
#pragma once

#include "platform/text.h"

namespace warblet {

// Line ends and tabs to spaces, runs of spaces to one, the first "= " and
// then the first " =" to "=", spaces trimmed at both ends.
Text normalisedStepByStep(Text text);

}  // namespace warblet
