// How much of a buffer is written so far, while a writer on another thread
// fills it from the front: the count of leading bytes that are final. It
// never falls; readers may use every byte below it and nothing else. A
// writer may keep the bytes past some start in a ring of its own: a reader
// finds each byte by locate() and lets go of what it took, and the writer
// may then write over it. A count raised by publish() or letGo()
// happens-before the other side's wait that sees it. Any thread may call
// any method.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

  // For the writer, before any reader looks: the buffer's bytes from
  // `start` on lie in `ring`, `ringSize` of them, byte `start + i` at
  // ring[i % ringSize].
  void useRing(const uint8_t* ring, size_t ringSize, size_t start);

  // Where the buffer's byte `offset` lies for a reader of `buffer`, and in
  // `together` how many bytes from it on lie there one after another
  // (SIZE_MAX in the buffer itself). Says nothing of what is written.
  const uint8_t* locate(const uint8_t* buffer, size_t offset,
                        size_t& together) const;

  // The reader has taken every byte below `offset` (a smaller count than
  // the last changes nothing). The reader's side, so a const one.
  void letGo(size_t offset) const;
  size_t letGoOf() const { return letGo_.load(std::memory_order_acquire); }

  // For the writer: waits until the reader has let go of `bytes` bytes,
  // endWaits() was called or `bound` has passed; true for the first.
  bool waitForLetGo(size_t bytes, std::chrono::milliseconds bound) const;
  // Ends every wait of waitForLetGo() for good: nobody reads any more.
  void endWaits();

 private:
  std::atomic<size_t> written_{0};
  mutable std::atomic<size_t> letGo_{0};
  const uint8_t* ring_ = nullptr;
  size_t ringSize_ = 0;
  size_t ringStart_ = 0;
  bool waitsEnded_ = false;  // under lock_
  mutable std::mutex lock_;
  mutable std::condition_variable raised_;
};

// Waits until all `size` bytes are written; at once when `written` is null
// (a buffer written before it was handed over).
void waitUntilWhole(const WrittenExtent* written, size_t size);

// The reader's side, for a buffer at `samples` (which holds the bytes that
// lie in no ring); `written` null for a buffer made whole.
//
// Where byte `at` lies, with `count` cut to those that lie together from it
// on.
const uint8_t* samplesAt(const WrittenExtent* written, const uint8_t* samples,
                         size_t at, size_t& count);
// Copies the `count` bytes from `at` on (known to be written) to `out`, and
// lets go of them.
void copySamples(const WrittenExtent* written, const uint8_t* samples,
                 size_t at, size_t count, uint8_t* out);
// Lets go of the bytes below `end`.
void letGoOfSamples(const WrittenExtent* written, size_t end);

}  // namespace warblet
