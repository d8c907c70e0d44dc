/*
 * Readings come from the monotonic clock, so setting the wall clock does not move them; sleeps go
 * through nanosleep().
 */
#include <time.h>

#include <cerrno>

#include "devices/posix/posix_devices.h"

namespace warblet {
namespace {

class MonotonicClock : public Clock {
 public:
  uint32_t readClockMs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000U +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000U;
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction still spans one wrap.
    return static_cast<uint32_t>(ms);
  }

  // Sleeps the whole time even when a signal interrupts the sleep.
  void sleepMs(int64_t ms) override {
    if (ms <= 0) {
      return;
    }
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec remaining{static_cast<time_t>(ms / 1000),
                       static_cast<long>((ms % 1000) * 1000000)};
    // An interrupted call stores the unslept time in remaining, so a retry asks only for that.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

std::unique_ptr<Clock> makeMonotonicClock() {
  return std::make_unique<MonotonicClock>();
}

}  // namespace warblet
