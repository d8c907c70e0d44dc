/*
 * Samples fresh random sources for limits and coverage; no seed is fixed, so the coverage tests
 * rely on enough draws to make a chance failure negligible.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "devices/posix/posix_devices.h"

namespace warblet {
namespace {

TEST(SystemRandomTest, DrawsStayInsideTheInclusiveRange) {
  std::unique_ptr<RandomSource> random = makeSystemRandomSource();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The single-value range must work too, and the pairs at either limit expose arithmetic that
  // overflows int32_t.
  const std::pair<int32_t, int32_t> ranges[] = {
      {125, 240}, {7, 7}, {-3, 3}, {kMin, kMin + 1}, {kMax - 1, kMax}};
  for (const auto& [low, high] : ranges) {
    for (int i = 0; i < 2000; ++i) {
      const int32_t value = random->uniformInt(low, high);
      ASSERT_GE(value, low);
      ASSERT_LE(value, high);
    }
  }
}

// Every draw lies inside the whole range of int32_t, so there the test is
// whether both ends are reached: a width computed in 32 bits would wrap.
TEST(SystemRandomTest, TheWholeRangeReachesBothEnds) {
  std::unique_ptr<RandomSource> random = makeSystemRandomSource();
  // A quarter of the 2^32 values lies below -2^30 and another from 2^30 up; 2000 draws miss a
  // given one with chance 0.75^2000.
  constexpr int32_t kQuarter = 1 << 30;
  bool lowQuarter = false;
  bool highQuarter = false;
  for (int i = 0; i < 2000 && !(lowQuarter && highQuarter); ++i) {
    const int32_t value =
        random->uniformInt(std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max());
    lowQuarter = lowQuarter || value < -kQuarter;
    highQuarter = highQuarter || value >= kQuarter;
  }
  EXPECT_TRUE(lowQuarter);
  EXPECT_TRUE(highQuarter);
}

TEST(SystemRandomTest, EveryValueOfASmallRangeComesUp) {
  std::unique_ptr<RandomSource> random = makeSystemRandomSource();
  std::set<int32_t> seen;
  for (int i = 0; i < 5000; ++i) {
    seen.insert(random->uniformInt(125, 240));
  }
  // Both ends count: 240 - 125 + 1 = 116. A given value stays undrawn with chance (115/116)^5000,
  // about e^-43.
  EXPECT_EQ(seen.size(), 116U);
}

}  // namespace
}  // namespace warblet
