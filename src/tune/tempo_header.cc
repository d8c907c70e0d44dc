#include "tune/tempo_header.h"

#include "front/status.h"

namespace warblet {

// Placeholder: no header support yet.
int32_t parseLeadingInteger(TextView /*valueText*/) { return 0; }

TempoHeader parseTempoHeader(TextView text, StatusConsole& console,
                             RandomSource& /*random*/) {
  printStatus(console, u"  !File doesn't have tempo setting", 1,
              kColourDarkGrey);
  return TempoHeader{kDefaultTempo, Text(text)};
}

}  // namespace warblet
