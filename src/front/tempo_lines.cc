/*
 * Turns the outcome of reading a tempo header into lines on the reporter: one warning without a
 * header, two for a negative value, and an information line with the number for any other value.
 */
#include "front/tempo_lines.h"

#include <string>

namespace warblet {

void reportTempo(Reporter& reporter, const TempoHeader& header) {
  switch (header.found) {
    case TempoFound::kNoHeader:
      reporter.print(Severity::kWarning, kColourDarkGrey,
                     u"  !File doesn't have tempo setting");
      return;
    case TempoFound::kNegative:
      reporter.print(Severity::kWarning, kColourDarkGrey,
                     u"  !Bullshit, tempo cannot be < 0");
      reporter.print(Severity::kWarning, kColourDarkGrey,
                     u"  Random tempo has been set ...");
      return;
    case TempoFound::kValue:
      reporter.print(
          Severity::kInfo, kColourDarkGrey,
          u"  Setting tempo to " + textFromAscii(std::to_string(header.tempo)));
      return;
  }
}

}  // namespace warblet
