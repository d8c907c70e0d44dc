// Consoles that stand between the command-line tools and their messages'
// console and pass everything on to it (PassingConsole), or what of it they
// let through.
//
// LineTrackingConsole remembers whether the last item left a line open: a
// stage text still waiting for its marker, which a failure that ends the
// run has to close with " FAIL" before it says why.
//
// QuietConsole (-q, --quiet) passes on only what tells of a failure: the
// lines printed in light red (the tools' error lines), and the line that
// follows a failed stage (its reason, such as "  !Tune too long: ..."). The
// stage lines, their markers, the tempo, wrong notes, reports and warnings
// are left out.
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
