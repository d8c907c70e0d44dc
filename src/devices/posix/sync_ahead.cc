/*
 * The writer's thread reports its progress, and a background loop syncs whenever a full step has
 * gathered. The two share the counters, the stop flag and the error under lock_, and changed_
 * wakes the loop.
 */
#include "devices/posix/sync_ahead.h"

#include <new>
#include <system_error>
#include <utility>

namespace warblet {

SyncAhead::SyncAhead(std::function<int()> sync) : sync_(std::move(sync)) {}

SyncAhead::~SyncAhead() { finish(); }

void SyncAhead::written(off_t total) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    written_ = total;
    if (stopped_ || written_ - synced_ < kSyncAheadStep) return;
  }
  if (!started_) {
    // Set before the attempt, so a start that fails is not tried again at every later step.
    started_ = true;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  changed_.notify_one();
}

void SyncAhead::stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
  }
  changed_.notify_one();
}

int SyncAhead::finish() {
  stop();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  return error_;
}

void SyncAhead::run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    changed_.wait(hold, [this] {
      return stopped_ || written_ - synced_ >= kSyncAheadStep;
    });
    if (stopped_) return;
    // Noted before unlocking: if written_ grows from 4 to 12 MiB during this sync, 8 stay
    // outstanding and the next wait passes at once.
    synced_ = written_;
    hold.unlock();
    const int error = sync_();
    hold.lock();
    if (error_ == 0) error_ = error;
  }
}

}  // namespace warblet
