// ZeroedBlock: an owned block of bytes that starts all zero, for stores that
// are filled once and never need clearing.
//
// Blocks of kMappedBlockBytes and more are fresh pages from the system
// (platform/zeroed_pages.h), zeroed as they are first touched and asked to
// be huge pages where offered (see docs/performance.md); smaller blocks come
// zeroed from the heap. The owner frees the block; it moves but is never
// copied, and a moved-from block is empty. When a block cannot be had,
// std::bad_alloc is thrown and nothing is held.
#pragma once

#include <cstddef>

#include "platform/zeroed_pages.h"

namespace warblet {

inline constexpr size_t kMappedBlockBytes = size_t{1} << 20;

// The routines behind ZeroedBlock, for owners that keep the size themselves:
// a block of `bytes` zero bytes (nullptr for 0 bytes), and its release,
// which must be given the same size. allocateZeroedBytes throws
// std::bad_alloc when the block cannot be had.
void* allocateZeroedBytes(size_t bytes);
void releaseZeroedBytes(void* block, size_t bytes) noexcept;

class ZeroedBlock {
 public:
  ZeroedBlock() = default;
  explicit ZeroedBlock(size_t bytes)
      : data_(allocateZeroedBytes(bytes)), size_(bytes) {}
  ~ZeroedBlock() { releaseZeroedBytes(data_, size_); }

  ZeroedBlock(ZeroedBlock&& other) noexcept;
  ZeroedBlock& operator=(ZeroedBlock&& other) noexcept;
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;

  void* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace warblet
