// What every Clock and RandomSource promises (platform/clock.h,
// platform/random_source.h), checked on the system's own devices and on the
// fakes; then what only the system's random source promises, being random.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "devices/system_devices.h"
#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

template <typename Device>
struct Maker {
  const char* name;
  std::function<std::unique_ptr<Device>()> make;
};

template <typename Device>
void PrintTo(const Maker<Device>& maker, std::ostream* out) {
  *out << maker.name;
}

template <typename Device>
std::string nameOf(const testing::TestParamInfo<Maker<Device>>& info) {
  return info.param.name;
}

class ClockContract : public testing::TestWithParam<Maker<Clock>> {
 protected:
  std::unique_ptr<Clock> clock = GetParam().make();
};

// Readings never go back and a sleep lasts at least as long as asked; a
// sleep of less than nothing does nothing.
TEST_P(ClockContract, SleepAdvancesTheReadingByAtLeastItsLength) {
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

INSTANTIATE_TEST_SUITE_P(
    EveryClock, ClockContract,
    testing::Values(Maker<Clock>{"System", makeSystemClock},
                    Maker<Clock>{"Fake",
                                 [] { return std::make_unique<FakeClock>(); }}),
    nameOf<Clock>);

class RandomContract : public testing::TestWithParam<Maker<RandomSource>> {
 protected:
  std::unique_ptr<RandomSource> random = GetParam().make();
};

TEST_P(RandomContract, DrawsStayInsideTheInclusiveRange) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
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

INSTANTIATE_TEST_SUITE_P(
    EveryRandomSource, RandomContract,
    testing::Values(Maker<RandomSource>{"System", makeSystemRandom},
                    Maker<RandomSource>{
                        "Fake", [] { return std::make_unique<FakeRandom>(); }}),
    nameOf<RandomSource>);

// Every draw lies inside the whole range of int32_t, so there the test is
// whether both ends are reached: a width computed in 32 bits would wrap.
TEST(SystemRandomTest, TheWholeRangeReachesBothEnds) {
  std::unique_ptr<RandomSource> random = makeSystemRandom();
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

TEST(SystemRandomTest, EveryValueOfASmallRangeComesUpAndSeedsDiffer) {
  std::unique_ptr<RandomSource> random = makeSystemRandom();
  std::set<int32_t> seen;
  for (int i = 0; i < 5000; ++i) seen.insert(random->uniformInt(125, 240));
  EXPECT_EQ(seen.size(), 116U);
  std::set<int32_t> firsts;
  for (int i = 0; i < 8; ++i) {
    firsts.insert(makeSystemRandom()->uniformInt(0, 1 << 30));
  }
  EXPECT_GT(firsts.size(), 1U);
}

}  // namespace
}  // namespace warblet
