// Which texts are RTTTL when the user has not said: the one rule that the
// player, warblet-wav and warblet-convert share, so that a tune sounds the
// same in all three. A text is RTTTL only when it has RTTTL's form, the
// player's own reading of it is not clean, it holds no tempo of Warblet's,
// and it reads as RTTTL (or is RTTTL's whole header and an RTTTL fault)
// with at least as many notes as the player sounds. Any other text is
// Warblet's notation; where it looked like RTTTL, the recognition says why
// not (docs/rtttl.md, the form item).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/text.h"
#include "synth/tone.h"
#include "tune/conversion_report.h"
#include "tune/rtttl_reader.h"

namespace warblet {

struct RtttlRecognition {
  bool rtttl = false;
  // The RTTTL reading, made without reports; `converted` when `rtttl`,
  // but for an RTTTL fault (its problem).
  ConvertedTune reading;
  // Why a text of RTTTL's form is read as Warblet's notation.
  std::optional<ConversionProblem> whyWarblet;
};

// Applies the rule to `source` (the decoded tune file) and `normalised`
// (its normalised text, as the player loads it), reading RTTTL with
// `octaveOffset` as convertRtttlToWarblet() does. Linear in the text's size.
RtttlRecognition recogniseRtttl(TextView source, TextView normalised,
                                int32_t octaveOffset);

}  // namespace warblet
