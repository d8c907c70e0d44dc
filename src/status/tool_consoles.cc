#include "status/tool_consoles.h"

#include "status/status.h"

namespace warblet {

void LineTrackingConsole::createStatusConsole(TextView title) {
  console_.createStatusConsole(title);
}

void LineTrackingConsole::setTextColour(int32_t foreground,
                                        int32_t background) {
  console_.setTextColour(foreground, background);
}

void LineTrackingConsole::emitText(TextView text) {
  console_.emitText(text);
  if (!text.empty()) lineOpen_ = true;
}

void LineTrackingConsole::emitLine(TextView text) {
  console_.emitLine(text);
  lineOpen_ = false;
}

void QuietConsole::createStatusConsole(TextView title) {
  console_.createStatusConsole(title);
}

void QuietConsole::setTextColour(int32_t foreground, int32_t background) {
  if (foreground < 16 && background < 16) foreground_ = foreground;
  console_.setTextColour(foreground, background);
}

bool QuietConsole::passes() const {
  return passing_ || afterFailure_ || foreground_ == kColourLightRed;
}

void QuietConsole::emitText(TextView text) {
  if (passes()) {
    passing_ = true;
    console_.emitText(text);
  }
}

// The failure marker ends a stage's line, which is left out, and makes the
// next line pass as the stage's reason.
void QuietConsole::emitLine(TextView text) {
  if (foreground_ == kColourLightRed && text == kFailureText && !passing_) {
    afterFailure_ = true;
    return;
  }
  if (passes()) console_.emitLine(text);
  afterFailure_ = false;
  passing_ = false;
}

void failOpenStage(LineTrackingConsole& console) {
  if (console.lineOpen()) {
    printStatus(console, kFailureMarker, 0, kColourDefault);
  }
}

}  // namespace warblet
