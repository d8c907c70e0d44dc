/*
 * Sets the colour, then writes the text, on each of three paths: success marker, failure marker
 * and ordinary text.
 */
#include "status/status.h"

namespace warblet {

void printStatus(StatusConsole& console, TextView text, int32_t newline,
                 int32_t colour) {
  // The whole text must match, so "++" falls through to the ordinary path.
  if (text == kSuccessMarker) {
    console.setTextColour(kColourLightGreen, 0);
    console.emitLine(u" OK");
    return;
  }
  if (text == kFailureMarker) {
    console.setTextColour(kColourLightRed, 0);
    console.emitLine(kFailureText);
    return;
  }
  console.setTextColour(colour == kColourDefault ? kColourLightGrey : colour,
                        0);
  if (newline != 0) {
    console.emitLine(text);
  } else {
    console.emitText(text);
  }
}

}  // namespace warblet
