// Consoles that stand between the command-line tools and their messages'
// console and pass everything on to it.
//
// LineTrackingConsole remembers whether the last item left a line open: a
// stage text still waiting for its marker, which a failure that ends the
// run has to close with " FAIL" before it says why.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/text.h"

namespace warblet {

class LineTrackingConsole : public StatusConsole {
 public:
  // `console` must outlive this one.
  explicit LineTrackingConsole(StatusConsole& console) : console_(console) {}

  void createStatusConsole(TextView title) override;
  void setTextColour(int32_t foreground, int32_t background) override;
  void emitText(TextView text) override;
  void emitLine(TextView text) override;

  // True when text has been written since the last line end.
  bool lineOpen() const { return lineOpen_; }

 private:
  StatusConsole& console_;
  bool lineOpen_ = false;
};

// Ends an open line with the failure marker, so that what follows starts a
// line of its own.
void failOpenStage(LineTrackingConsole& console);

}  // namespace warblet
