// Consoles between the command-line tools and their messages' console:
// PassingConsole passes everything on; LineTrackingConsole remembers whether
// the last item left a line open (a stage still waiting for its outcome,
// which a failure that ends the run closes with " FAIL" before it says why);
// QuietConsole (-q, --quiet) passes on only the light red lines (the tools'
// errors) and the line after a failed stage (its reason), for the lines the
// tools still write to the console themselves rather than through the
// reporter.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/text.h"

namespace warblet {

class PassingConsole : public StatusConsole {
 public:
  // `console` must outlive this one.
  explicit PassingConsole(StatusConsole& console) : console_(console) {}

  void createStatusConsole(TextView title) override {
    console_.createStatusConsole(title);
  }
  void setTextColour(int32_t foreground, int32_t background) override {
    console_.setTextColour(foreground, background);
  }
  void emitText(TextView text) override { console_.emitText(text); }
  void emitLine(TextView text) override { console_.emitLine(text); }

 private:
  StatusConsole& console_;
};

class LineTrackingConsole : public PassingConsole {
 public:
  using PassingConsole::PassingConsole;

  void emitText(TextView text) override;
  void emitLine(TextView text) override;

  // True when text has been written since the last line end.
  bool lineOpen() const { return lineOpen_; }

 private:
  bool lineOpen_ = false;
};

class QuietConsole : public PassingConsole {
 public:
  using PassingConsole::PassingConsole;

  void setTextColour(int32_t foreground, int32_t background) override;
  void emitText(TextView text) override;
  void emitLine(TextView text) override;

 private:
  // Whether the item about to be written tells of a failure.
  bool passes() const;

  int32_t foreground_ = -1;
  bool afterFailure_ = false;  // a stage has just failed
  bool passing_ = false;       // the line being written is passed on
};

// Ends an open line with the failure marker, so that what follows starts a
// line of its own.
void failOpenStage(LineTrackingConsole& console);

}  // namespace warblet
