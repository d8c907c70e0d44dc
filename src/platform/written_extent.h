// How much of a buffer is written so far, while a writer on another thread
// is still filling it from the front: the count of leading bytes that are
// final. The writer raises it as it goes (it never falls); readers may use
// every byte below it and must not touch the rest.
//
// A count raised with publish() happens-before a reader's written() or
// waitFor() that sees it, so the bytes it covers are safe to read there. Not
// copyable; any thread may call any method.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace warblet {

class WrittenExtent {
 public:
  WrittenExtent() = default;
  WrittenExtent(const WrittenExtent&) = delete;
  WrittenExtent& operator=(const WrittenExtent&) = delete;

  // The first `bytes` bytes are final; a smaller count than the current
  // one changes nothing.
  void publish(size_t bytes);

  // The leading bytes known to be final.
  size_t written() const { return written_.load(std::memory_order_acquire); }

  // Waits until at least `bytes` are final or `bound` has passed, and
  // returns written().
  size_t waitFor(size_t bytes, std::chrono::milliseconds bound) const;

 private:
  std::atomic<size_t> written_{0};
  mutable std::mutex lock_;
  mutable std::condition_variable raised_;
};

// Waits until all `size` bytes are written; at once when `written` is null
// (a buffer written before it was handed over).
void waitUntilWhole(const WrittenExtent* written, size_t size);

}  // namespace warblet
