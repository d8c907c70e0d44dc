// Fresh zeroed pages on Windows: VirtualAlloc commits pages that the system
// hands out zeroed. Large pages would need the "Lock pages in memory"
// privilege, which ordinary users do not hold, and must be committed whole
// at once; the pages stay the system's ordinary ones.
#include "platform/zeroed_pages.h"

#include <windows.h>

namespace warblet {

void* mapZeroedPages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapZeroedPages(void* pages, size_t /*bytes*/) noexcept {
  VirtualFree(pages, 0, MEM_RELEASE);
}

void adviseHugePages(void* /*data*/, size_t /*bytes*/) noexcept {}

}  // namespace warblet
