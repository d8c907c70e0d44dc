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

void failOpenStage(LineTrackingConsole& console) {
  if (console.lineOpen()) {
    printStatus(console, kFailureMarker, 0, kColourDefault);
  }
}

}  // namespace warblet
