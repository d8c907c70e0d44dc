#include "platform/waiting_work.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace warblet {
namespace {

struct Waits {
  std::mutex lock;
  std::vector<WaitingWork*> works;  // in the order handed over
  bool served = false;
  // The works taken by the slices running now; withdrawing one of them
  // drops it from here too, so that no later slice of it runs.
  std::vector<WaitingWork*> running;
};

Waits& waits() {
  static Waits shared;
  return shared;
}

}  // namespace

bool handToWaits(WaitingWork& work) {
  Waits& w = waits();
  std::lock_guard<std::mutex> hold(w.lock);
  if (!w.served) return false;
  if (std::find(w.works.begin(), w.works.end(), &work) == w.works.end()) {
    w.works.push_back(&work);
  }
  return true;
}

void withdrawFromWaits(WaitingWork& work) {
  Waits& w = waits();
  std::lock_guard<std::mutex> hold(w.lock);
  w.works.erase(std::remove(w.works.begin(), w.works.end(), &work),
                w.works.end());
  std::replace(w.running.begin(), w.running.end(), &work,
               static_cast<WaitingWork*>(nullptr));
}

void serveWaitingWork(bool served) {
  Waits& w = waits();
  std::lock_guard<std::mutex> hold(w.lock);
  w.served = served;
}

bool runWaitingWork() {
  Waits& w = waits();
  std::unique_lock<std::mutex> hold(w.lock);
  if (w.works.empty() || !w.running.empty()) return false;
  w.running = w.works;
  for (size_t i = 0; i < w.running.size(); ++i) {
    WaitingWork* work = w.running[i];
    if (work == nullptr) continue;  // withdrawn by an earlier slice
    hold.unlock();
    const bool more = work->runSlice();
    hold.lock();
    if (!more && w.running[i] != nullptr) {
      w.works.erase(std::remove(w.works.begin(), w.works.end(), work),
                    w.works.end());
    }
  }
  w.running.clear();
  return true;
}

}  // namespace warblet
