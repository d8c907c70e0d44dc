// Writing a whole byte range to a file descriptor on POSIX, the one loop
// behind the consoles and the file system: short writes are continued and
// writes interrupted by a signal retried. The descriptor is not owned.
#pragma once

#include <cstddef>

namespace warblet {

// Writes all `size` bytes at `data` to `fd`. True when every byte went out;
// false at the first failure, with errno telling why (EIO for a write that
// took nothing), and the bytes before it written.
bool writeAllBytes(int fd, const void* data, size_t size);

}  // namespace warblet
