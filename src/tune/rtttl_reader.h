// Reading RTTTL, the ringtone text of buzzer libraries and phones
// ("name:d=4,o=6,b=63:8e,8e,p,..."), and writing it as Warblet's notation.
//
// The form: a name section, a controls section and the notes, each ended by
// ':' but the last; a text may also start at the controls. Controls are
// key=value pairs separated by commas: d (default duration: 1, 2, 4, 8, 16,
// 32), o (default octave) and b (beats, that is quarter notes, per minute:
// Warblet's TEMPO), 4, 6 and 63 when absent; other keys are ignored and
// reported, and so is each but the last of a key given twice. Notes,
// separated by commas: [duration]letter[#][.][octave][.], the letter a to
// g, h (for b) or p (a pause, whose octave is ignored), in either case; a
// dot before or after the octave, once. Space, tab, CR and LF are ignored
// everywhere.
//
// Octave o holds A = 440 Hz at o = 4 (the usual reading today), and the
// octave offset N is added to every octave read: o + N = 4, 5, 6, 7, 8 are
// Warblet's frequency multipliers 1, 2, 4, 8, 16 (and so on, up to 2^30).
// Texts that put A = 440 Hz in octave 5 read with N = -1.
//
// What Warblet cannot say exactly is written as near as it can and reported
// (see conversion_report.h). Warblet's dot divides the length number by
// 1.5 instead of lengthening the note by half, so of RTTTL's dotted notes
// only the dotted eighth is Warblet's "8." (6 thirty-seconds); the dotted
// sixteenth is "10" (32 / 10 = 3 thirty-seconds), exact too. The dotted
// whole, half and quarter become runs of two notes of the same pitch (the
// length exact, but each Warblet tone starts its wave anew), reported; the
// dotted thirty-second (1.5 thirty-seconds) the nearest length, 2, reported.
// A split pause is silence all the same and is not reported. An octave
// below Warblet's lowest is written one octave up or more, reported, and so
// is a note that lasts less than a millisecond at the tempo, which Warblet
// (counting whole milliseconds) plays for no time at all. The
// name is not kept: Warblet's notation has no place for it.
//
// Everything runs in one pass over the text, in time and memory linear in
// its size; numbers of any length are read without overflow.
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
