/*
 * Writes one status item, setting its colour first so that it never inherits the colour of the
 * item before.
 */
#include "status/status.h"

namespace warblet {

void printStatus(StatusConsole& console, TextView text, bool endsLine,
                 int32_t colour) {
  console.setTextColour(colour == kColourDefault ? kColourLightGrey : colour,
                        0);
  if (endsLine) {
    console.emitLine(text);
  } else {
    console.emitText(text);
  }
}

}  // namespace warblet
