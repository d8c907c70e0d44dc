// The lines that tell how a tune's tempo was set, as the player and
// warblet-wav both print them after "Read data ..", in dark grey.
#pragma once

#include "status/reporter.h"
#include "tune/tempo_header.h"

namespace warblet {

// "  Setting tempo to N" for a header's value; "  !File doesn't have tempo
// setting" without a header; for a negative value "  !Bullshit, tempo cannot
// be < 0" and "  Random tempo has been set ...". The value is information,
// the others warnings.
void reportTempo(Reporter& reporter, const TempoHeader& header);

}  // namespace warblet
