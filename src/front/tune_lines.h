// The lines that the player and warblet-wav make of what the reading of a
// tune found (tune/tune_reading.h): the notation as information (dark
// grey), the approximations as warnings, a refusal as an error. The player
// says in one line which notation it read, with the count of the
// approximations, or why it refused the tune; warblet-wav names the
// notation or a MIDI file's melody, every approximation (a digest) and the
// problem that refused it.
#pragma once

#include <cstdint>
#include <string>

#include "status/reporter.h"
#include "tune/conversion_report.h"
#include "tune/tune_reading.h"

namespace warblet {

// The player's lines; `midiApproximations` is how many a MIDI file's
// reading reported.
void reportPlayerReading(Reporter& reporter, const TuneFound& found,
                         int64_t midiApproximations);

// warblet-wav's lines: `program` begins an error line, `sourceName` every
// position ("NAME:LINE:COLUMN: ..."), `digest` holds the approximations.
void reportToolReading(Reporter& reporter, const TuneFound& found,
                       const TuneReading& reading,
                       const ApproximationDigest& digest,
                       const std::string& program,
                       const std::string& sourceName);

}  // namespace warblet
