/*
 * Maps the file interface onto POSIX descriptors. Opening a path measures it once with fstat and
 * hands the descriptor to a tune file, which owns it from then on and reads through the
 * descriptor's own offset. Replacing a file and writing to standard output report failure without
 * touching anything.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/linux_platform.h"

namespace warblet {
namespace {

class PosixTuneFile : public TuneFile {
 public:
  PosixTuneFile(int fd, int64_t length) : fd_(fd), length_(length) {}
  ~PosixTuneFile() override { close(); }

  size_t read(uint8_t* buffer, size_t size) override {
    if (fd_ < 0) return 0;
    const ssize_t got = ::read(fd_, buffer, size);
    // End of file and a failed read both come back as 0, so a caller cannot tell them apart.
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
  int64_t length() override { return length_; }
  bool seek(int64_t offset) override {
    return fd_ >= 0 && lseek(fd_, offset, SEEK_SET) == offset;
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    // The -1 makes a second close do nothing, including the destructor's after an explicit one,
    // and turns later reads into 0 and later seeks into false.
    fd_ = -1;
  }

 private:
  int fd_;
  int64_t length_;
};

// Placeholder: no locking, no atomic replace yet.
class PosixFileSystem : public FileSystem {
 public:
  std::optional<int64_t> fileSize(const std::string& path) override {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    return static_cast<int64_t>(info.st_size);
  }

  std::unique_ptr<TuneFile> openExclusive(const std::string& path) override {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat info {};
    fstat(fd, &info);
    return std::make_unique<PosixTuneFile>(fd, info.st_size);
  }

  bool replaceFile(const std::string& /*path*/, const uint8_t* /*data*/,
                   size_t /*size*/) override {
    return false;
  }

  bool writeStandardOutput(const uint8_t* /*data*/, size_t /*size*/) override {
    return false;
  }
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace warblet
