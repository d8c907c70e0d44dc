// A tune file held in memory: bytes read from a stream that has no length of
// its own (standard input), handed over whole so that the loader reads them
// as it reads a file, mark and length included. Owns its bytes; length() is
// their count, also after close(), which may be called more than once; a
// read after close() fails (kClosed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace warblet {

class MemoryTuneFile : public TuneFile {
 public:
  explicit MemoryTuneFile(std::string bytes)
      : bytes_(std::move(bytes)),
        length_(static_cast<int64_t>(bytes_.size())) {}

  DeviceResult<size_t> read(uint8_t* buffer, size_t size) override;
  int64_t length() override { return length_; }
  // Gives the bytes back at once.
  void close() override;

 private:
  std::string bytes_;
  int64_t length_;
  size_t position_ = 0;
  bool closed_ = false;
};

}  // namespace warblet
