#include "platform/waiting_work.h"

#include <gtest/gtest.h>

#include <string>

namespace warblet {
namespace {

// Records its slices in a shared log; done after `slices`, and may withdraw
// another work from inside a slice.
class LoggedWork : public WaitingWork {
 public:
  LoggedWork(std::string& log, char name, int slices)
      : log_(log), name_(name), left_(slices) {}
  bool runSlice() override {
    log_ += name_;
    if (withdraws_ != nullptr) withdrawFromWaits(*withdraws_);
    return --left_ > 0;
  }
  WaitingWork* withdraws_ = nullptr;

 private:
  std::string& log_;
  char name_;
  int left_;
};

TEST(WaitingWorkTest, NothingIsTakenUntilTheWaitsServe) {
  std::string log;
  LoggedWork work(log, 'a', 1);
  EXPECT_FALSE(handToWaits(work));
  EXPECT_FALSE(runWaitingWork());
  EXPECT_EQ(log, "");
}

// One slice of each a round, in the order handed over; a work that is done
// is dropped, and a withdrawn one never runs again, even within the round
// in which an earlier slice withdrew it.
TEST(WaitingWorkTest, RoundsRunEachWorkInOrderUntilDoneOrWithdrawn) {
  std::string log;
  LoggedWork a(log, 'a', 3);
  LoggedWork b(log, 'b', 1);
  LoggedWork c(log, 'c', 5);
  LoggedWork d(log, 'd', 5);
  serveWaitingWork(true);
  for (WaitingWork* work : {&a, &b, &c, &d}) EXPECT_TRUE(handToWaits(*work));
  EXPECT_TRUE(handToWaits(a));  // once only
  serveWaitingWork(false);
  EXPECT_TRUE(runWaitingWork());
  EXPECT_EQ(log, "abcd");
  withdrawFromWaits(d);
  c.withdraws_ = &a;
  EXPECT_TRUE(runWaitingWork());
  EXPECT_EQ(log, "abcdac");  // a ran before c withdrew it
  c.withdraws_ = nullptr;
  EXPECT_TRUE(runWaitingWork());
  EXPECT_TRUE(runWaitingWork());
  EXPECT_TRUE(runWaitingWork());
  EXPECT_EQ(log, "abcdacccc");
  EXPECT_FALSE(runWaitingWork());  // c was done after its fifth
  EXPECT_EQ(log, "abcdacccc");
}

// A slice that withdraws a work handed over after its own: that work's turn
// in the same round is skipped (its owner may have freed what it works on),
// and it never comes back; the others keep their order.
TEST(WaitingWorkTest, AWorkWithdrawnLaterInTheRoundDoesNotRun) {
  std::string log;
  LoggedWork a(log, 'a', 3);
  LoggedWork b(log, 'b', 3);
  LoggedWork c(log, 'c', 3);
  serveWaitingWork(true);
  for (WaitingWork* work : {&a, &b, &c}) EXPECT_TRUE(handToWaits(*work));
  serveWaitingWork(false);
  a.withdraws_ = &b;
  EXPECT_TRUE(runWaitingWork());
  EXPECT_EQ(log, "ac");
  a.withdraws_ = nullptr;
  EXPECT_TRUE(runWaitingWork());
  EXPECT_TRUE(runWaitingWork());
  EXPECT_EQ(log, "acacac");
  EXPECT_FALSE(runWaitingWork());
}

}  // namespace
}  // namespace warblet
