// Reporter: what a run flow tells the user, the one way it reaches the
// console. A stage opens a line with its name and ends it with its outcome,
// " OK" (light green) or " FAIL" (light red). Every other line has a
// severity, which decides whether it is shown, and a colour, which is only
// how it looks. ConsoleReporter writes to a status console and leaves out
// what lies below its least severity (but the rest of a line it has begun
// to show): a quiet run keeps the errors alone.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/text.h"
#include "status/status.h"

namespace warblet {

// In rising order: a quiet report keeps kError only.
enum class Severity : int8_t {
  kProgress,  // the stages' lines and their outcomes
  kInfo,      // what the run found on the way: tempo, notation, time
  kWarning,   // what it took in its stride: wrong notes, approximations
  kError,     // why the run, or a stage of it, failed
};

class Reporter {
 public:
  virtual ~Reporter() = default;

  // Opens the stage's line: `name` with no line end.
  virtual void stageStarted(TextView name) = 0;
  // Ends the open line with the stage's outcome.
  virtual void stageFinished(bool succeeded) = 0;
  // A line of its own; with `endsLine` false, the start of a line that the
  // next call goes on with (in the same severity).
  virtual void print(Severity severity, ConsoleColour colour, TextView text,
                     bool endsLine = true) = 0;
  // True while a line has been begun and not ended (a stage still waiting
  // for its outcome, say).
  virtual bool lineOpen() const = 0;
};

// Ends the open stage in " FAIL", then gives `reason` on a line of its own
// in dark red, as an error.
void failStage(Reporter& reporter, TextView reason);

// Ends an open line with " FAIL", so that what follows starts a line of its
// own; does nothing when no line is open.
void failOpenStage(Reporter& reporter);

class ConsoleReporter final : public Reporter {
 public:
  // `console` must outlive the reporter.
  explicit ConsoleReporter(StatusConsole& console,
                           Severity least = Severity::kProgress)
      : console_(console), least_(least) {}

  void stageStarted(TextView name) override;
  void stageFinished(bool succeeded) override;
  void print(Severity severity, ConsoleColour colour, TextView text,
             bool endsLine = true) override;
  bool lineOpen() const override { return lineOpen_; }

 private:
  void write(Severity severity, int32_t colour, TextView text, bool endsLine);

  StatusConsole& console_;
  Severity least_;
  bool lineOpen_ = false;   // text written since the last line end
  bool lineShown_ = false;  // and some of it shown: the rest is shown too
};

}  // namespace warblet
