// Which texts are RTTTL when the user has not said: the one rule that the
// player, warblet-wav and warblet-convert share, so that a tune sounds the
// same in all three.
//
// A text is RTTTL only when all of these hold:
// - it has RTTTL's form (findRtttlLayout);
// - the player's own reading of it is not clean: it shows a wrong note, or
//   no note at all, or a note that it makes of RTTTL's pieces: a length or
//   name from the controls, or a length from one section and a name from
//   another (the player takes "d=4" for a quarter D, so it reads
//   "d=4,o=5,b=100:c,e" as one D, and "E:d=16,b=125:c,c7" as one E). A
//   text the player reads cleanly otherwise is the player's, whatever it
//   looks like ("4C2:b=1:8D2" is a quarter C);
// - it holds no tempo of Warblet's: neither the player's "TEMPO=" header
//   nor a control named "tempo" (RTTTL's tempo is "b"). Tunes published in
//   Warblet's notation often begin "Name:Tempo=112:" and separate their
//   notes with ", ", which is RTTTL's form but Warblet's tempo;
// - the whole text reads as RTTTL without an error, or it begins with
//   RTTTL's whole header (a name, ':', controls that are all RTTTL's own d,
//   o and b, ':'), and then its error is an RTTTL fault: the text is RTTTL
//   that cannot be read, not Warblet's notation;
// - its RTTTL reading has at least as many notes as the player's reading
//   sounds, so that no reading of a few colons drops the notes the player
//   plays ("TEMPO=120 4C2 ::" is one note and a wrong one, not an empty
//   RTTTL tune).
// Every other text is Warblet's notation, read exactly as the player reads
// it. Where the form looked like RTTTL but one of the others failed, the
// recognition says why, at its place in the text.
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
