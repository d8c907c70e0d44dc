// Syncing a file to storage while it is still being written, so that the
// sync before it is committed has only the tail left to wait for: a thread
// of its own syncs what has been written whenever another step of it is in,
// while the writer goes on (see docs/robustness.md for why).
//
// Only ever ahead of the caller's own sync: finish() must be followed by
// nothing but the caller's final sync of the whole file, or come after it.
// The methods are called from one thread, the writer's.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace warblet {

// How much is written between background syncs.
inline constexpr off_t kSyncAheadStep = off_t{4} << 20;

class SyncAhead {
 public:
  // `sync` syncs the file written so far: 0, or the errno of its failure.
  // It must stay callable until finish() has returned.
  explicit SyncAhead(std::function<int()> sync);
  ~SyncAhead();  // finishes
  SyncAhead(const SyncAhead&) = delete;
  SyncAhead& operator=(const SyncAhead&) = delete;

  // `total` bytes have been written so far. The first step starts the
  // thread, on which `sync` is then called; where it cannot be started the
  // final sync does all the work.
  void written(off_t total);
  // No sync is started from now on.
  void stop();
  // Stops, waits for the sync under way, if any, and ends the thread: 0, or
  // the errno of the first background sync that failed (the system reports
  // a write error to one sync only, so the final one would not see it).
  // Later calls answer the same.
  int finish();

 private:
  void run();

  std::function<int()> sync_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::thread thread_;
  bool started_ = false;  // whether the thread was started (or tried)
  off_t written_ = 0;     // bytes written, as last told
  off_t synced_ = 0;      // bytes written when the latest sync began
  bool stopped_ = false;
  int error_ = 0;
};

}  // namespace warblet
