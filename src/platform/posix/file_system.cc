#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/posix_devices.h"

namespace warblet {
namespace {

// The file's descriptor stays open, and so its lock held, until close().
class PosixTuneFile : public TuneFile {
 public:
  PosixTuneFile(int fd, int64_t length) : fd_(fd), length_(length) {}
  ~PosixTuneFile() override { closeDescriptor(); }

  size_t read(uint8_t* buffer, size_t size) override {
    if (fd_ < 0) {
      return 0;
    }
    ssize_t got = 0;
    do {
      got = ::read(fd_, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
  int64_t length() override { return length_; }
  void close() override { closeDescriptor(); }

 private:
  void closeDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = -1;
  }

  int fd_;
  int64_t length_;
};

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The process's file-creation mask, read without changing it.
mode_t currentUmask() {
  FILE* status = std::fopen("/proc/self/status", "re");
  mode_t mask = 022;
  if (status == nullptr) {
    return mask;
  }
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned int value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value & 0777);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

// The replacement keeps the permissions of the file it replaces; a new file
// gets those of any file the process creates.
mode_t replacementMode(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    return info.st_mode & 07777;
  }
  return 0666 & ~currentUmask();
}

void syncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  fsync(fd);
  ::close(fd);
}

// The file that replacing `path` replaces: the path itself, or for a
// symbolic link the file it names; nothing for a link that names nothing.
std::optional<std::string> replacementTarget(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    return path;
  }
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return std::nullopt;
  }
  std::string target(resolved);
  free(resolved);  // realpath hands over a malloc buffer
  return target;
}

bool replaceRegularFile(const std::string& path, const uint8_t* data,
                        size_t size) {
  std::string temporary = directoryOf(path) + "/.warblet-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool written = writeAll(fd, data, size) &&
                       fchmod(fd, replacementMode(path)) == 0 && fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  syncDirectory(directoryOf(path));
  return true;
}

// Writes into something that exists and is not a regular file, as it is:
// never created, never truncated.
bool writeInto(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool written = writeAll(fd, data, size);
  return ::close(fd) == 0 && written;
}

// Opens an existing regular file with `access`, and takes the advisory lock
// `lock` on it unless that is 0.
std::unique_ptr<TuneFile> openRegularFile(const std::string& path, int access,
                                          int lock) {
  const int fd = open(path.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      (lock != 0 && flock(fd, lock) != 0)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixTuneFile>(fd, info.st_size);
}

class PosixFileSystem : public FileSystem {
 public:
  // stat() follows symbolic links: a link to a regular file has its size.
  std::optional<int64_t> fileSize(const NativePath& path) override {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    return static_cast<int64_t>(info.st_size);
  }

  // Never O_CREAT: a file that vanished since its size was read fails the
  // open. O_NONBLOCK keeps a FIFO or device swapped in from blocking the
  // open; fstat() then refuses it. The advisory lock stands for "no sharing".
  std::unique_ptr<TuneFile> openExclusive(const NativePath& path) override {
    return openRegularFile(path, O_RDWR, LOCK_EX | LOCK_NB);
  }

  std::unique_ptr<TuneFile> openForReading(const NativePath& path) override {
    return openRegularFile(path, O_RDONLY, 0);
  }

  // A regular file, or a name not taken yet, is replaced whole through a
  // temporary file beside it. A symbolic link stays: the file it names is
  // replaced. Whatever else already stands there (a device, a FIFO, a pipe
  // such as /dev/fd/N) is written into and never replaced; a directory, and
  // a link that names nothing, are refused.
  bool replaceFile(const NativePath& path, const uint8_t* data,
                   size_t size) override {
    if (path.empty()) {
      return false;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      return !S_ISDIR(info.st_mode) && writeInto(path, data, size);
    }
    const std::optional<std::string> target = replacementTarget(path);
    return target.has_value() && replaceRegularFile(*target, data, size);
  }

  bool writeStandardOutput(const uint8_t* data, size_t size) override {
    return writeAll(STDOUT_FILENO, data, size);
  }
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace warblet
