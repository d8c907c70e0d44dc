#include "synth/zeroed_block.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace warblet {
namespace {

void* mapZeroedPages(size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    throw std::bad_alloc();
  }
#ifdef MADV_HUGEPAGE
  // Only advice: where huge pages are off or unsupported the block simply
  // stays on small pages.
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
  return block;
}

}  // namespace

void* allocateZeroedBytes(size_t bytes) {
  if (bytes == 0) {
    return nullptr;
  }
  if (bytes >= kMappedBlockBytes) {
    return mapZeroedPages(bytes);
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
    munmap(block, bytes);
  } else {
    std::free(block);
  }
}

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept {
  if (this != &other) {
    releaseZeroedBytes(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace warblet
