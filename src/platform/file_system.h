// File access behind an interface, so that the run can be driven by an
// in-memory file system in tests. Paths are NativePath: the system's own form
// of the name the user gave, never reinterpreted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/native_path.h"

namespace warblet {

// An open tune file. Owned by whoever opened it; close() may be called more
// than once and every later call fails harmlessly.
class TuneFile {
 public:
  virtual ~TuneFile() = default;
  // Reads up to `size` bytes at the current position. Returns the number of
  // bytes read; 0 at the end of the file or on an error.
  virtual size_t read(uint8_t* buffer, size_t size) = 0;
  // The file's length in bytes as it was when it was opened.
  virtual int64_t length() = 0;
  virtual void close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Size in bytes of the regular file that `path` names; nothing for a path
  // that names nothing, a directory or anything that is not a regular file.
  virtual std::optional<int64_t> fileSize(const NativePath& path) = 0;

  // Opens an existing regular file for reading and writing, held exclusively:
  // fails while another holder has it, never blocks and never creates a file.
  // What "exclusively" promises differs by system: on POSIX it is an advisory
  // lock (flock), so it keeps out only the holders that ask for the same lock,
  // and other programs may still read or write the file; on Windows it is a
  // share mode of none, which the system enforces on every other opener.
  virtual std::unique_ptr<TuneFile> openExclusive(const NativePath& path) = 0;

  // Opens an existing regular file for reading only, shared with any other
  // holder; never blocks and never creates a file.
  virtual std::unique_ptr<TuneFile> openForReading(const NativePath& path) = 0;

  // Replaces `path` with exactly `size` bytes, all or nothing: the bytes go to
  // a temporary file beside it that is then renamed over it.
  virtual bool replaceFile(const NativePath& path, const uint8_t* data,
                           size_t size) = 0;

  // Writes all bytes to standard output.
  virtual bool writeStandardOutput(const uint8_t* data, size_t size) = 0;
};

}  // namespace warblet
