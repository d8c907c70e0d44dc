// The clock on Windows: QueryPerformanceCounter in milliseconds (the tick
// count where the system has no such counter), and Sleep at a timer
// resolution of 1 ms, asked for at the first sleep and kept until the process
// ends.
#include <windows.h>

#include <mutex>

#include "devices/windows/windows_devices.h"

namespace warblet {
namespace {

// The counter's ticks in milliseconds, without the overflow of ticks * 1000.
uint64_t ticksToMs(uint64_t ticks, uint64_t frequency) {
  return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

class WindowsClock : public Clock {
 public:
  WindowsClock() {
    LARGE_INTEGER frequency{};
    if (QueryPerformanceFrequency(&frequency) != 0 && frequency.QuadPart > 0) {
      frequency_ = static_cast<uint64_t>(frequency.QuadPart);
    }
  }

  uint32_t readClockMs() override {
    LARGE_INTEGER now{};
    if (frequency_ == 0 || QueryPerformanceCounter(&now) == 0) {
      return static_cast<uint32_t>(GetTickCount64());
    }
    return static_cast<uint32_t>(
        ticksToMs(static_cast<uint64_t>(now.QuadPart), frequency_));
  }

  void sleepMs(int64_t ms) override {
    if (ms <= 0) return;
    std::call_once(resolutionSet_, [] { timeBeginPeriod(1); });
    // Sleep takes a DWORD, and INFINITE (0xFFFFFFFF) would never return.
    constexpr int64_t kLongestSleep = 0x7FFFFFFF;
    while (ms > 0) {
      const int64_t step = ms > kLongestSleep ? kLongestSleep : ms;
      Sleep(static_cast<DWORD>(step));
      ms -= step;
    }
  }

 private:
  uint64_t frequency_ = 0;
  std::once_flag resolutionSet_;
};

}  // namespace

std::unique_ptr<Clock> makeWindowsClock() {
  return std::make_unique<WindowsClock>();
}

}  // namespace warblet
