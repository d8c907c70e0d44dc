#include <gtest/gtest.h>

#include "devices/posix/posix_devices.h"

namespace warblet {
namespace {

// Readings never go back and a sleep lasts at least as long as asked.
TEST(MonotonicClockTest, SleepAdvancesTheReadingByAtLeastItsLength) {
  std::unique_ptr<Clock> clock = makeMonotonicClock();
  for (int64_t ms : {0, 1, 30}) {
    const uint32_t before = clock->readClockMs();
    clock->sleepMs(ms);
    const uint32_t elapsed = clock->readClockMs() - before;
    EXPECT_GE(elapsed, static_cast<uint32_t>(ms));
    EXPECT_LT(elapsed, 60000U);
  }
  const uint32_t before = clock->readClockMs();
  clock->sleepMs(-5);
  EXPECT_LT(static_cast<uint32_t>(clock->readClockMs() - before), 60000U);
}

}  // namespace
}  // namespace warblet
