/*
 * Exercises the clock and the random source through their factory functions, with real time and
 * real draws. The checks are therefore bounds and counts wide enough for a loaded machine, not
 * exact values.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "devices/windows/windows_devices.h"

namespace warblet {
namespace {

// Readings never go back and a sleep lasts at least as long as asked.
TEST(WindowsClockTest, SleepAdvancesTheReadingByAtLeastItsLength) {
  std::unique_ptr<Clock> clock = makeWindowsClock();
  for (int64_t ms : {0, 1, 30}) {
    const uint32_t before = clock->readClockMs();
    clock->sleepMs(ms);
    // Unsigned subtraction keeps the difference right even if the 32-bit reading wraps between the
    // two calls.
    const uint32_t elapsed = clock->readClockMs() - before;
    EXPECT_GE(elapsed, static_cast<uint32_t>(ms));
    EXPECT_LT(elapsed, 60000U);
  }
  const uint32_t before = clock->readClockMs();
  // A negative length must return at once; cast to a DWORD, -5 would be a sleep of 4294967291 ms.
  clock->sleepMs(-5);
  EXPECT_LT(static_cast<uint32_t>(clock->readClockMs() - before), 60000U);
}

TEST(WindowsRandomTest, DrawsStayInsideTheInclusiveRange) {
  std::unique_ptr<RandomSource> random = makeWindowsRandom();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The last range ends at the largest int32_t, where computing high + 1 in 32 bits would
  // overflow.
  const std::pair<int32_t, int32_t> ranges[] = {
      {125, 240}, {7, 7}, {-3, 3}, {kMax - 1, kMax}};
  for (const auto& [low, high] : ranges) {
    for (int i = 0; i < 2000; ++i) {
      const int32_t value = random->uniformInt(low, high);
      ASSERT_GE(value, low);
      ASSERT_LE(value, high);
    }
  }
}

TEST(WindowsRandomTest, EveryValueOfASmallRangeComesUpAndSeedsDiffer) {
  std::unique_ptr<RandomSource> random = makeWindowsRandom();
  std::set<int32_t> seen;
  for (int i = 0; i < 5000; ++i) seen.insert(random->uniformInt(125, 240));
  // Both ends count: 240 - 125 + 1 = 116.
  EXPECT_EQ(seen.size(), 116U);
  std::set<int32_t> firsts;
  for (int i = 0; i < 8; ++i) {
    firsts.insert(makeWindowsRandom()->uniformInt(0, 1 << 30));
  }
  EXPECT_GT(firsts.size(), 1U);
}

}  // namespace
}  // namespace warblet
