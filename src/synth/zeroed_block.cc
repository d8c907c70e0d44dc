#include "synth/zeroed_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace warblet {
namespace {

// A huge page on x86-64; advice for less than this could not be followed
// and would only split the memory map.
constexpr size_t kHugePageBytes = size_t{2} << 20;

void* mapZeroedPages(size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    throw std::bad_alloc();
  }
  adviseHugePages(block, bytes);
  return block;
}

}  // namespace

void adviseHugePages(void* data, size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  if (bytes < kHugePageBytes || start > UINTPTR_MAX - bytes) {
    return;
  }
  // The whole pages inside the block: from its first page boundary on.
  const size_t lead = (page - start % page) % page;
  const size_t wholePages = (bytes - lead) & ~(page - 1);
  // Where huge pages are off or unsupported the pages simply stay small.
  madvise(static_cast<char*>(data) + lead, wholePages, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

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
