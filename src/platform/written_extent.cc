/*
 * The writer raises an atomic count under a mutex and wakes every waiter to recheck it, while
 * plain reads of the count take no lock.
 */
#include "platform/written_extent.h"

namespace warblet {

void WrittenExtent::publish(size_t bytes) {
  {
    // Storing under the lock keeps a waiter from missing the notify between its check and its
    // sleep.
    std::lock_guard<std::mutex> hold(lock_);
    if (bytes <= written_.load(std::memory_order_relaxed)) return;
    written_.store(bytes, std::memory_order_release);
  }
  raised_.notify_all();
}

size_t WrittenExtent::waitFor(size_t bytes,
                              std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> hold(lock_);
  raised_.wait_for(hold, bound, [&] { return written() >= bytes; });
  return written();
}

void waitUntilWhole(const WrittenExtent* written, size_t size) {
  if (written == nullptr) return;
  while (written->waitFor(size, std::chrono::seconds(1)) < size) {
  }
}

}  // namespace warblet
