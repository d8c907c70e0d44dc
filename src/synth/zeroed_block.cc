/*
 * Chooses the source of zeroed memory by size alone, and the release by the same threshold, so a
 * block's size must travel with its pointer. ZeroedBlock therefore moves the two together and
 * leaves the source null and zero, which its destructor accepts.
 */
#include "synth/zeroed_block.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "platform/zeroed_pages.h"

namespace warblet {
namespace {

void* freshZeroedPages(size_t bytes) {
  void* block = mapZeroedPages(bytes);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  adviseHugePages(block, bytes);
  return block;
}

}  // namespace

void* allocateZeroedBytes(size_t bytes) {
  if (bytes == 0) {
    return nullptr;
  }
  if (bytes >= kMappedBlockBytes) {
    return freshZeroedPages(bytes);
  }
  void* block = std::calloc(bytes, 1);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}

void releaseZeroedBytes(void* block, size_t bytes) noexcept {
  if (block == nullptr) {
    return;
  }
  if (bytes >= kMappedBlockBytes) {
    unmapZeroedPages(block, bytes);
  } else {
    std::free(block);
  }
}

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept {
  // Without this test a self-move would free the block and then put the dangling pointer back.
  if (this != &other) {
    releaseZeroedBytes(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace warblet
