// Reading RTTTL, the ringtone text of buzzer libraries and phones
// ("name:d=4,o=6,b=63:8e,8e,p,..."), and writing it as Warblet's notation:
// the controls d, o and b (4, 6 and 63 when absent), the notes
// [duration]letter[#][.][octave][.], blanks ignored; RTTTL octave 4 + N
// (the octave offset) holds A = 440 Hz. What Warblet cannot say exactly is
// written as near as it can and reported (conversion_report.h); the
// Controls, Octaves, Lengths and Tempo items of docs/rtttl.md give each case.
// One pass, linear in time and memory; numbers of any length are read
// without overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text.h"
#include "tune/conversion_report.h"
#include "tune/converted_tune.h"

namespace warblet {

inline constexpr int32_t kRtttlDefaultDuration = 4;
inline constexpr int32_t kRtttlDefaultOctave = 6;
inline constexpr int32_t kRtttlDefaultBeats = 63;
// The octave offsets accepted; beyond them no RTTTL octave digit would
// reach Warblet's octaves.
inline constexpr int32_t kLowestOctaveOffset = -4;
inline constexpr int32_t kHighestOctaveOffset = 4;

// Where the sections of an RTTTL text lie, as offsets into it.
struct RtttlLayout {
  size_t controlsBegin = 0;
  size_t controlsEnd = 0;  // the ':' that ends them
  size_t notesBegin = 0;
};

// The layout of a text that has RTTTL's form exactly: a name without ':' or
// a line end, ':', a controls section (empty, or pairs of letters, '=' and
// digits, separated by commas, blanks allowed but inside the letters), ':'
// and the rest; or, without the name, a controls section of at least one
// pair, ':' and the rest. A ':' is no note or tempo character of Warblet's,
// so no Warblet tune that the player reads without wrong notes is taken for
// RTTTL, nor any that lacks this form. The first ':' decides: the name
// cannot hold one.
std::optional<RtttlLayout> findRtttlLayout(TextView text);

inline bool looksLikeRtttl(TextView text) {
  return findRtttlLayout(text).has_value();
}

// The name section of an RTTTL text without the blanks at its ends; empty
// when the text has no name or not RTTTL's form.
Text rtttlTuneName(TextView text);

// Reads `source` (the decoded tune file) as RTTTL and writes it as a
// Warblet tune: "TEMPO=b" on a line of its own, then the notes separated by
// spaces, in lines of at most 72 columns. A text without notes becomes its
// tempo and "64-", a pause of no length (the player plays it as no time and
// no sample, the sound of an empty tune), so that the tempo is kept. Every
// approximation goes to `report` as it is found. Requires kLowestOctaveOffset
// <= octaveOffset <= kHighestOctaveOffset.
ConvertedTune convertRtttlToWarblet(TextView source, int32_t octaveOffset,
                                    const ApproximationSink& report);

}  // namespace warblet
