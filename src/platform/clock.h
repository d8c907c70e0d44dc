// A monotonic millisecond clock and a sleep, behind an interface so that the
// final pause and the playback wait can be checked with a fake clock.
#pragma once

#include <cstdint>

namespace warblet {

class Clock {
 public:
  virtual ~Clock() = default;
  // A 32-bit reading of a monotonic millisecond count; it wraps, so only the
  // difference of two readings (taken modulo 2^32) means anything.
  virtual uint32_t readClockMs() = 0;
  // Sleeps for `ms` milliseconds (nothing for 0 or less).
  virtual void sleepMs(int64_t ms) = 0;
};

}  // namespace warblet
