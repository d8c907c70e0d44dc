#include "platform/call_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace warblet {
namespace {

using std::chrono::milliseconds;

// Generous: these calls take microseconds unless they are held on purpose.
constexpr milliseconds kAmple{10000};
constexpr milliseconds kShort{50};

// A call that blocks until the test opens the gate; shared, so that a call
// the caller gave up on still finds it.
struct Gate {
  std::promise<void> opened;
  std::shared_future<void> wait = opened.get_future().share();
};

TEST(CallThreadTest, RunsCallsInOrderAndHandsBackTheirResults) {
  CallThread calls;
  auto order = std::make_shared<std::vector<int>>();
  for (int i = 0; i < 3; ++i) calls.post([order, i] { order->push_back(i); });
  const std::optional<int> result = calls.callWithin<int>(
      [order] { return static_cast<int>(order->size()); }, kAmple);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 3);
  EXPECT_EQ(*order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(calls.waitIdleWithin(kAmple));
}

// A call that never returns in time: the caller gets nothing after the
// bound, every later call waits behind it, and all of them still run once it
// returns.
TEST(CallThreadTest, ACallPastItsBoundHoldsBackTheLaterOnes) {
  CallThread calls;
  auto gate = std::make_shared<Gate>();
  auto ran = std::make_shared<std::atomic<int>>(0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(calls
                   .callWithin<int>(
                       [gate] {
                         gate->wait.wait();
                         return 1;
                       },
                       kShort)
                   .has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, kShort);
  calls.post([ran] { ++*ran; });
  EXPECT_FALSE(calls.runWithin([ran] { ++*ran; }, kShort));
  EXPECT_FALSE(calls.waitIdleWithin(kShort));
  EXPECT_EQ(ran->load(), 0);

  gate->opened.set_value();
  EXPECT_TRUE(calls.waitIdleWithin(kAmple));
  EXPECT_EQ(ran->load(), 2);
}

// The caller's side may go away while a call it gave up on still runs: the
// call keeps what it owns and finishes without touching what is gone.
TEST(CallThreadTest, ACallOutlivesTheCallThreadThatGaveUpOnIt) {
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<std::promise<int>>();
  std::future<int> result = finished->get_future();
  {
    CallThread calls;
    EXPECT_FALSE(calls.runWithin(
        [gate, finished] {
          gate->wait.wait();
          finished->set_value(7);
        },
        kShort));
  }
  gate->opened.set_value();
  ASSERT_EQ(result.wait_for(kAmple), std::future_status::ready);
  EXPECT_EQ(result.get(), 7);
}

// Callers on several threads at once, as the main routine and the close
// event may be.
TEST(CallThreadTest, TakesCallsFromManyThreads) {
  CallThread calls;
  auto count = std::make_shared<std::atomic<int>>(0);
  std::vector<std::thread> callers;
  callers.reserve(4);
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&calls, count] {
      for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(calls.runWithin([count] { ++*count; }, kAmple));
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(count->load(), 400);
}

}  // namespace
}  // namespace warblet
