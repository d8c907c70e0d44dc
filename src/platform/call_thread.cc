#include "platform/call_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace warblet {

// Shared by the CallThread and its thread, which keeps it for good.
struct CallThread::Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::function<void()>> calls;
  uint64_t handedOver = 0;
  uint64_t finished = 0;
  bool started = false;
};

CallThread::CallThread() : shared_(std::make_shared<Shared>()) {}

uint64_t CallThread::enqueue(std::function<void()> call) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->calls.push_back(std::move(call));
  const uint64_t ticket = ++shared_->handedOver;
  if (!shared_->started) {
    try {
      std::thread(runCalls, shared_).detach();
      shared_->started = true;
    } catch (const std::system_error&) {
      // No thread to be had now (no memory for its stack, say): the calls
      // wait as behind a stuck one, and the next hand-over tries again.
    }
  }
  shared_->changed.notify_all();
  return ticket;
}

bool CallThread::waitFor(uint64_t ticket, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> hold(shared_->lock);
  return shared_->changed.wait_for(hold, bound,
                                   [&] { return shared_->finished >= ticket; });
}

bool CallThread::runWithin(std::function<void()> call,
                           std::chrono::milliseconds bound) {
  return waitFor(enqueue(std::move(call)), bound);
}

void CallThread::post(std::function<void()> call) { enqueue(std::move(call)); }

bool CallThread::waitIdleWithin(std::chrono::milliseconds bound) {
  uint64_t last = 0;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    last = shared_->handedOver;
  }
  return waitFor(last, bound);
}

void CallThread::runCalls(const std::shared_ptr<Shared>& shared) {
  std::unique_lock<std::mutex> hold(shared->lock);
  while (true) {
    shared->changed.wait(hold, [&] { return !shared->calls.empty(); });
    std::function<void()> call = std::move(shared->calls.front());
    shared->calls.pop_front();
    hold.unlock();
    call();
    call = nullptr;  // what it owns goes before the call counts as finished
    hold.lock();
    ++shared->finished;
    shared->changed.notify_all();
  }
}

}  // namespace warblet
