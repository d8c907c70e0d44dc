// Fresh zeroed pages on POSIX: anonymous private mappings, with the
// transparent huge pages of Linux asked for where the system has them.
#include "platform/zeroed_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace warblet {
namespace {

// A huge page on x86-64; advice for less than this could not be followed
// and would only split the memory map.
constexpr size_t kHugePageBytes = size_t{2} << 20;

}  // namespace

void* mapZeroedPages(size_t bytes) {
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void unmapZeroedPages(void* pages, size_t bytes) noexcept {
  munmap(pages, bytes);
}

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

}  // namespace warblet
