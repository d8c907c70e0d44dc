#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "devices/web/web_devices.h"
#include "platform/waiting_work.h"

namespace warblet {
namespace {

// A sleep yields in slices of this length, so that skipping the waits (the
// page's Stop) ends it soon.
constexpr double kSliceMs = 20.0;

bool waitsSkipped = false;
// The time the skipped waits would have lasted, added to every reading.
double skippedMs = 0.0;

double nowMs() { return emscripten_get_now() + skippedMs; }

class WebClock : public Clock {
 public:
  uint32_t readClockMs() override {
    // Taken modulo 2^32 (the interface's wrap), exact for any double below
    // 2^53.
    return static_cast<uint32_t>(
        static_cast<uint64_t>(std::floor(std::max(nowMs(), 0.0))));
  }

  void sleepMs(int64_t ms) override {
    if (ms <= 0) return;
    const double deadline = nowMs() + static_cast<double>(ms);
    while (true) {
      double left = deadline - nowMs();
      if (left <= 0.0) return;
      if (waitsSkipped) {
        skippedMs += left;
        return;
      }
      // What a thread would do beside the run: a slice of each work.
      runWaitingWork();
      left = deadline - nowMs();
      if (left <= 0.0) return;
      emscripten_sleep(
          static_cast<unsigned>(std::ceil(std::min(left, kSliceMs))));
    }
  }
};

}  // namespace

std::unique_ptr<Clock> makeWebClock() { return std::make_unique<WebClock>(); }

void skipWebWaits(bool skipped) { waitsSkipped = skipped; }

}  // namespace warblet
