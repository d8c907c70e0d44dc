// Fresh pages of memory from the system, for large blocks that must start
// all zero: the system hands them out already zeroed as they are first
// touched, so nobody clears them. One definition per system.
//
// The caller owns what mapZeroedPages returns and gives it back, with the
// same size, to unmapZeroedPages. adviseHugePages is only advice: it never
// fails and never changes the contents.
#pragma once

#include <cstddef>

namespace warblet {

// `bytes` (> 0) bytes of fresh zeroed pages; nullptr when they cannot be had.
void* mapZeroedPages(size_t bytes);
void unmapZeroedPages(void* pages, size_t bytes) noexcept;

// Asks that the whole pages within [data, data + bytes) be backed by huge
// pages as they are first touched, where the system offers them. Blocks
// smaller than a huge page are left alone. Worth it for a large block that
// has not been touched yet.
void adviseHugePages(void* data, size_t bytes) noexcept;

}  // namespace warblet
