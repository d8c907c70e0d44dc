/*
 * Tracks open lines and, for quiet runs, filters items by the colour set before them, so
 * setTextColour has to come before the text it belongs to.
 */
#include "status/tool_consoles.h"

#include "status/status.h"

namespace warblet {

void LineTrackingConsole::emitText(TextView text) {
  PassingConsole::emitText(text);
  if (!text.empty()) lineOpen_ = true;
}

void LineTrackingConsole::emitLine(TextView text) {
  PassingConsole::emitLine(text);
  lineOpen_ = false;
}

void QuietConsole::setTextColour(int32_t foreground, int32_t background) {
  // A colour pair that consoleAttribute turns down leaves the remembered foreground as it was, yet
  // is still passed on.
  if (consoleAttribute(foreground, background)) foreground_ = foreground;
  PassingConsole::setTextColour(foreground, background);
}

bool QuietConsole::passes() const {
  return passing_ || afterFailure_ || foreground_ == kColourLightRed;
}

void QuietConsole::emitText(TextView text) {
  if (passes()) {
    // Lets the rest of this line through even if its colour changes.
    passing_ = true;
    PassingConsole::emitText(text);
  }
}

// The failure marker ends a stage's line, which is left out, and makes the
// next line pass as the stage's reason.
void QuietConsole::emitLine(TextView text) {
  // With passing_ set, the marker ends a line already shown, so it is written like other text.
  if (foreground_ == kColourLightRed && text == kFailureText && !passing_) {
    afterFailure_ = true;
    return;
  }
  if (passes()) PassingConsole::emitLine(text);
  afterFailure_ = false;
  passing_ = false;
}

void failOpenStage(LineTrackingConsole& console) {
  if (console.lineOpen()) {
    printStatus(console, kFailureText, true, kColourLightRed);
  }
}

}  // namespace warblet
