// Writing a Warblet tune as RTTTL ("name:d=4,o=5,b=120:8e,8e,p,..."), for
// the devices and players that read that form; the reading is in
// rtttl_reader.h, whose octave scale and offset this shares.
//
// The tune is read exactly as the player reads it (decoding is the
// caller's; then the normalisation, the tempo header and every token by the
// player's own parser and note table), so the RTTTL says what the player
// plays, as far as RTTTL can:
// - The tempo is b: the header's value, 156 without one. A negative one
//   plays at a random tempo, which is drawn from `random` as the player
//   draws it, written and reported. A tempo of 0 (every note 0 ms) has no
//   RTTTL form: the conversion fails.
// - A pitch is exact when the RTTTL note, read back, has the same whole-hertz
//   pitch as the Warblet note; otherwise (octave multipliers that are not
//   powers of two, pitches beyond RTTTL's octaves 0 to 9, negative octaves,
//   which invert the wave) the nearest RTTTL note is written and reported.
//   Octave 0, and the rest "-", are pauses.
// - Lengths of 10 and 5 thirty-seconds (Warblet's "4." and "6C", say) have
//   no single RTTTL note: two notes of the same pitch keep the length, and
//   this is reported, since the second note starts anew (and two pauses,
//   read back, are cut to whole milliseconds each). Warblet's "8." is
//   RTTTL's dotted eighth. A note or pause of 0 units is left out and
//   reported (the player's only trace of it is a last sample set to 0),
//   unless that sample is 0 already: at the start, after a pause, a silent
//   or a wrong note, or another note of no time.
// - A wrong note becomes a thirty-second pause, reported (the player rests a
//   quarter of that).
// The defaults d and o are the commonest duration and octave of the notes
// written, and notes leave out what equals them. Two passes over the tune;
// memory linear in its size.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/random_source.h"
#include "platform/text.h"
#include "tune/conversion_report.h"
#include "tune/rtttl_reader.h"

namespace warblet {

// Converts `source` (the decoded tune file, before normalisation) into one
// line of RTTTL named `name`, which must be free of ':' and line ends (see
// rtttlName). Requires kLowestOctaveOffset <= octaveOffset <=
// kHighestOctaveOffset.
ConvertedTune convertWarbletToRtttl(TextView source, std::string_view name,
                                    int32_t octaveOffset, RandomSource& random,
                                    const ApproximationSink& report);

// An RTTTL name from any text (a file's name without its extension): ASCII
// letters, digits, spaces, '-', '_', '.' and '\'' are kept, everything else
// dropped; "tune" when nothing is left.
std::string rtttlName(std::string_view text);

}  // namespace warblet
