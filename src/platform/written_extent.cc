/*
 * Two counts that only rise, one for bytes written and one for bytes let go, share a mutex and a
 * condition variable, so writer and reader can each sleep until the other moves. The ring's fields
 * are plain and read without the lock, so useRing() has to come before any locate(). The free
 * functions give readers one path for whole buffers and rings.
 */
#include "platform/written_extent.h"

#include <algorithm>
#include <cstring>

namespace warblet {

void WrittenExtent::publish(size_t bytes) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Relaxed is enough under the lock; the release store below pairs with the acquire in
    // written(), which takes no lock.
    if (bytes <= written_.load(std::memory_order_relaxed)) return;
    written_.store(bytes, std::memory_order_release);
  }
  // Both sides wait on this one variable, so waking a single thread could pick the wrong side.
  raised_.notify_all();
}

size_t WrittenExtent::waitFor(size_t bytes,
                              std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> hold(lock_);
  raised_.wait_for(hold, bound, [&] { return written() >= bytes; });
  return written();
}

void WrittenExtent::useRing(const uint8_t* ring, size_t ringSize,
                            size_t start) {
  ring_ = ring;
  ringSize_ = ringSize;
  ringStart_ = start;
}

const uint8_t* WrittenExtent::locate(const uint8_t* buffer, size_t offset,
                                     size_t& together) const {
  if (ring_ == nullptr || offset < ringStart_) {
    together = ring_ == nullptr ? SIZE_MAX : ringStart_ - offset;
    return buffer + offset;
  }
  // With start 4 and ring size 10, offset 37 gives 33 % 10 = 3, leaving 7 together.
  const size_t at = (offset - ringStart_) % ringSize_;
  together = ringSize_ - at;
  return ring_ + at;
}

void WrittenExtent::letGo(size_t offset) const {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (offset <= letGo_.load(std::memory_order_relaxed)) return;
    letGo_.store(offset, std::memory_order_release);
  }
  raised_.notify_all();
}

bool WrittenExtent::waitForLetGo(size_t bytes,
                                 std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> hold(lock_);
  // Once waits have ended the result is false, even if enough was let go.
  return raised_.wait_for(hold, bound, [&] {
    return waitsEnded_ || letGoOf() >= bytes;
  }) && !waitsEnded_;
}

void WrittenExtent::endWaits() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    waitsEnded_ = true;
  }
  raised_.notify_all();
}

void waitUntilWhole(const WrittenExtent* written, size_t size) {
  if (written == nullptr) return;
  while (written->waitFor(size, std::chrono::seconds(1)) < size) {
  }
}

const uint8_t* samplesAt(const WrittenExtent* written, const uint8_t* samples,
                         size_t at, size_t& count) {
  if (written == nullptr) return samples + at;
  size_t together = 0;
  const uint8_t* from = written->locate(samples, at, together);
  count = std::min(count, together);
  return from;
}

void copySamples(const WrittenExtent* written, const uint8_t* samples,
                 size_t at, size_t count, uint8_t* out) {
  const size_t end = at + count;
  // A run past the ring's end takes several rounds.
  while (at < end) {
    size_t part = end - at;
    const uint8_t* from = samplesAt(written, samples, at, part);
    std::memcpy(out, from, part);
    out += part;
    at += part;
  }
  // Only after the last memcpy, since the writer may then overwrite these bytes.
  letGoOfSamples(written, end);
}

void letGoOfSamples(const WrittenExtent* written, size_t end) {
  if (written != nullptr) written->letGo(end);
}

}  // namespace warblet
