/*
 * Turns stages and messages into console items, all of which go through ConsoleReporter::write.
 * That method filters by severity and keeps the state of the current line, which lineOpen and
 * failOpenStage rely on.
 */
#include "status/reporter.h"

namespace warblet {

void failStage(Reporter& reporter, TextView reason) {
  reporter.stageFinished(false);
  reporter.print(Severity::kError, kColourDarkRed, reason);
}

void failOpenStage(Reporter& reporter) {
  if (reporter.lineOpen()) reporter.stageFinished(false);
}

void ConsoleReporter::stageStarted(TextView name) {
  write(Severity::kProgress, kColourDefault, name, false);
}

void ConsoleReporter::stageFinished(bool succeeded) {
  write(Severity::kProgress, succeeded ? kColourLightGreen : kColourLightRed,
        succeeded ? TextView(kSuccessText) : TextView(kFailureText), true);
}

void ConsoleReporter::print(Severity severity, ConsoleColour colour,
                            TextView text, bool endsLine) {
  write(severity, colour, text, endsLine);
}

void ConsoleReporter::write(Severity severity, int32_t colour, TextView text,
                            bool endsLine) {
  // A line once shown is finished whatever the severity of its rest: after an unended error "tool:
  // cannot", an information text " FAIL" still appears.
  if (severity >= least_ || lineShown_) {
    printStatus(console_, text, endsLine, colour);
    if (!endsLine) lineShown_ = lineShown_ || !text.empty();
  }
  // Updated for hidden text too, so a quiet reporter still knows that a stage is open.
  if (endsLine) {
    lineOpen_ = false;
    lineShown_ = false;
  } else if (!text.empty()) {
    lineOpen_ = true;
  }
}

}  // namespace warblet
