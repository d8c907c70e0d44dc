/*
 * Serves reads from the held string through a position that only moves forward, until close()
 * drops the bytes and turns further reads into failures.
 */
#include "platform/memory_tune_file.h"

#include <algorithm>
#include <cstring>

namespace warblet {

DeviceResult<size_t> MemoryTuneFile::read(uint8_t* buffer, size_t size) {
  if (closed_) return DeviceStatus::failure(DeviceFailure::kClosed, "closed");
  // Returning here at the end also keeps the subtraction below from wrapping.
  if (position_ >= bytes_.size()) return size_t{0};
  const size_t count = std::min(size, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

void MemoryTuneFile::close() {
  closed_ = true;
  // Swapping with an empty temporary releases the storage, which clear() need not do.
  std::string().swap(bytes_);
}

}  // namespace warblet
