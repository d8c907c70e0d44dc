// Writing a Warblet tune as RTTTL ("name:d=4,o=5,b=120:8e,8e,p,..."); the
// reading is in rtttl_reader.h, whose octave scale and offset this shares.
// The tune is read exactly as the player reads it (normalisation, tempo
// header, parser and note table), so the RTTTL says what the player plays
// as far as RTTTL can; what it cannot say is written as near as it can and
// reported. The defaults d and o are the commonest duration and octave of
// the notes written. Two passes; memory linear in the tune's size. See the
// Octaves, Lengths and Tempo items of docs/rtttl.md.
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
// kHighestOctaveOffset. A negative tempo is drawn from `random` as the
// player draws it, and reported; a tempo of 0 has no RTTTL form and fails.
ConvertedTune convertWarbletToRtttl(TextView source, std::string_view name,
                                    int32_t octaveOffset, RandomSource& random,
                                    const ApproximationSink& report);

// An RTTTL name from any text (a file's name without its extension): ASCII
// letters, digits, spaces, '-', '_', '.' and '\'' are kept, everything else
// dropped; "tune" when nothing is left.
std::string rtttlName(std::string_view text);

}  // namespace warblet
