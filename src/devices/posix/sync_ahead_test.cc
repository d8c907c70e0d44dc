#include "devices/posix/sync_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace warblet {
namespace {

using std::chrono::seconds;

// A sync routine that counts its calls, answers `answer`, and can be held
// inside a call until released; every wait is bounded.
class RecordingSync {
 public:
  int operator()() {
    std::unique_lock<std::mutex> hold(lock_);
    const int answer = answer_;
    ++calls_;
    changed_.notify_all();
    changed_.wait_for(hold, seconds(10), [this] { return !held_; });
    ++returned_;
    return answer;
  }
  void answer(int error) {
    std::lock_guard<std::mutex> guard(lock_);
    answer_ = error;
  }
  void hold() {
    std::lock_guard<std::mutex> guard(lock_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      held_ = false;
    }
    changed_.notify_all();
  }
  bool waitForCalls(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, seconds(10),
                             [&] { return calls_ >= count; });
  }
  int calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  int returned() {
    std::lock_guard<std::mutex> guard(lock_);
    return returned_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int calls_ = 0;
  int returned_ = 0;
  bool held_ = false;
  int answer_ = 0;
};

TEST(SyncAheadTest, LessThanAStepIsLeftToTheFinalSync) {
  RecordingSync sync;
  SyncAhead ahead([&sync] { return sync(); });
  ahead.written(1);
  ahead.written(kSyncAheadStep - 1);
  EXPECT_EQ(ahead.finish(), 0);
  EXPECT_EQ(sync.calls(), 0);
}

// Each step written starts a sync once the one before has returned; the
// steps written meanwhile are covered by the next one.
TEST(SyncAheadTest, EveryStepWrittenIsSyncedWhileWritingGoesOn) {
  RecordingSync sync;
  SyncAhead ahead([&sync] { return sync(); });
  sync.hold();
  ahead.written(kSyncAheadStep);
  ASSERT_TRUE(sync.waitForCalls(1));
  ahead.written(2 * kSyncAheadStep);
  ahead.written(3 * kSyncAheadStep);
  sync.release();
  ASSERT_TRUE(sync.waitForCalls(2));
  ahead.written(3 * kSyncAheadStep + 1);
  EXPECT_EQ(ahead.finish(), 0);
  EXPECT_EQ(sync.calls(), 2);
}

// The final sync may follow stop() at once: no sync starts after it, and
// finish() waits for the one under way.
TEST(SyncAheadTest, StopStartsNoMoreAndFinishWaitsForTheOneUnderWay) {
  RecordingSync sync;
  SyncAhead ahead([&sync] { return sync(); });
  sync.hold();
  ahead.written(kSyncAheadStep);
  ASSERT_TRUE(sync.waitForCalls(1));
  ahead.stop();
  ahead.written(5 * kSyncAheadStep);
  std::thread releaser([&sync] { sync.release(); });
  EXPECT_EQ(ahead.finish(), 0);
  EXPECT_EQ(sync.returned(), 1);
  releaser.join();
  EXPECT_EQ(sync.calls(), 1);
}

// The system reports a write error to one sync only: the background one
// that saw it must fail the commit.
TEST(SyncAheadTest, AFailedBackgroundSyncIsReportedByFinish) {
  RecordingSync sync;
  sync.answer(EIO);
  SyncAhead ahead([&sync] { return sync(); });
  ahead.written(kSyncAheadStep);
  ASSERT_TRUE(sync.waitForCalls(1));
  sync.answer(0);
  ahead.written(2 * kSyncAheadStep);
  ASSERT_TRUE(sync.waitForCalls(2));
  EXPECT_EQ(ahead.finish(), EIO);
  EXPECT_EQ(ahead.finish(), EIO);
}

TEST(SyncAheadTest, DestroyedUnfinishedItWaitsForItsThread) {
  RecordingSync sync;
  std::thread releaser;
  {
    SyncAhead ahead([&sync] { return sync(); });
    sync.hold();
    ahead.written(kSyncAheadStep);
    ASSERT_TRUE(sync.waitForCalls(1));
    releaser = std::thread([&sync] { sync.release(); });
  }
  EXPECT_EQ(sync.returned(), 1);
  releaser.join();
}

}  // namespace
}  // namespace warblet
