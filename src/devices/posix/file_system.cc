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

#include "devices/posix/posix_devices.h"
#include "devices/posix/sync_ahead.h"
#include "devices/posix/system_error.h"
#include "devices/posix/temporary_files.h"
#include "devices/posix/write_all.h"

namespace warblet {
namespace {

constexpr char kNotRegularFile[] = "not a regular file";
constexpr char kAlreadyCommitted[] = "already committed";

DeviceStatus alreadyCommitted() {
  return DeviceStatus::failure(DeviceFailure::kClosed, kAlreadyCommitted);
}

// A path that names something other than a regular file.
DeviceStatus notARegularFile(std::string what) {
  return DeviceStatus::failure(DeviceFailure::kUnsupported, std::move(what));
}

// What a path that is not a regular file names, for a message.
std::string whatItIsInstead(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  return kNotRegularFile;
}

FileIdentity identityOfStatus(const struct stat& info) {
  return FileIdentity{static_cast<uint64_t>(info.st_dev),
                      static_cast<uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> identityOfDescriptor(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return std::nullopt;
  return identityOfStatus(info);
}

// The file's descriptor stays open, and so its lock held, until close().
class PosixTuneFile : public TuneFile {
 public:
  PosixTuneFile(int fd, int64_t length) : fd_(fd), length_(length) {}
  ~PosixTuneFile() override { closeDescriptor(); }

  DeviceResult<size_t> read(uint8_t* buffer, size_t size) override {
    if (fd_ < 0) {
      return DeviceStatus::failure(DeviceFailure::kClosed, systemReason(EBADF));
    }
    ssize_t got = 0;
    do {
      got = ::read(fd_, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return statusFromErrno(errno);
    return static_cast<size_t>(got);
  }
  int64_t length() override { return length_; }
  void close() override { closeDescriptor(); }
  std::optional<FileIdentity> identity() override {
    return identityOfDescriptor(fd_);
  }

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

// The hidden names beside `target` that its replacement may take.
std::string hiddenPattern(const std::string& target) {
  return directoryOf(target) + "/.warblet-XXXXXX";
}

std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Something that is written into as it is: every piece goes out at once.
class DirectOutput : public ReplacementFile {
 public:
  // `owned`: the descriptor is closed by the commit and by the destructor.
  DirectOutput(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~DirectOutput() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  DirectOutput(const DirectOutput&) = delete;
  DirectOutput& operator=(const DirectOutput&) = delete;

  DeviceStatus write(const uint8_t* data, size_t size) override {
    if (!usable()) return refusal();
    if (!writeAllBytes(fd_, data, size)) fail(errno);
    return failure_;
  }
  DeviceStatus commit() override {
    if (!usable()) return refusal();
    ended_ = true;
    if (owned_) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) fail(errno);
    }
    return failure_;
  }

 private:
  bool usable() const { return !ended_ && failure_.ok(); }
  DeviceStatus refusal() const {
    return ended_ ? alreadyCommitted() : failure_;
  }
  void fail(int error) { failure_ = statusFromErrno(error); }

  int fd_;
  bool owned_;
  DeviceStatus failure_;  // the first failure, which every later call answers
  bool ended_ = false;
};

// A regular file replaced whole at commit(). The bytes go to `fd`: an
// unnamed file in the target's directory (`temporary` empty), linked in at
// commit(), or the registered hidden file `temporary`, renamed over the
// target at commit(). What is written is synced in the background as it comes
// in (SyncAhead), and all of it once more at commit(), before it is placed.
// Without `replace`, the commit places it only where nothing stands yet
// (a link that fails on EEXIST, a rename that does not replace) and fails
// otherwise.
class FileReplacement : public ReplacementFile {
 public:
  FileReplacement(std::string target, int fd, std::string temporary,
                  bool replace = true)
      : target_(std::move(target)),
        fd_(fd),
        temporary_(std::move(temporary)),
        replace_(replace),
        syncAhead_([fd] { return fdatasync(fd) == 0 ? 0 : errno; }) {}
  ~FileReplacement() override {
    if (!ended_) abandon();
  }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  DeviceStatus write(const uint8_t* data, size_t size) override {
    if (!usable()) return refusal();
    if (!writeAllBytes(fd_, data, size)) {
      fail(errno);
      return failure_;
    }
    written_ += static_cast<off_t>(size);
    syncAhead_.written(written_);
    return {};
  }

  DeviceStatus commit() override {
    if (!usable()) return refusal();
    ended_ = true;
    const bool placed =
        syncContents() && (temporary_.empty() ? linkUnnamed() : renameNamed());
    closeDescriptor();
    if (!placed) {
      removeTemporary();
      return failure_;
    }
    syncDirectory(directoryOf(target_));
    return {};
  }

 private:
  bool usable() const { return !ended_ && failure_.ok(); }
  DeviceStatus refusal() const {
    return ended_ ? alreadyCommitted() : failure_;
  }
  void fail(int error) { failure_ = statusFromErrno(error); }

  // The final sync runs beside the background one still under way, if any,
  // and covers everything written; a failure of either fails the commit.
  bool syncContents() {
    syncAhead_.stop();
    const bool synced =
        fchmod(fd_, replacementMode(target_)) == 0 && fsync(fd_) == 0;
    const int error = synced ? 0 : errno;
    const int aheadError = syncAhead_.finish();
    if (synced && aheadError == 0) return true;
    fail(synced ? aheadError : error);
    return false;
  }

  void closeDescriptor() {
    syncAhead_.finish();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // A name not taken gets the file directly; an existing file is replaced
  // by linking the file in under a hidden name and renaming that over it.
  bool linkUnnamed() {
    const std::string self = procPathOf(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST || !replace_) {
      fail(errno);
      return false;
    }
    std::string hidden = hiddenPattern(target_);
    if (!linkRegisteredTemporary(self, hidden)) {
      fail(errno);
      return false;
    }
    temporary_ = hidden;
    return renameHidden();
  }

  bool renameNamed() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      fail(errno);
      return false;
    }
    return renameHidden();
  }

  bool renameHidden() {
    if (!(replace_ ? rename(temporary_.c_str(), target_.c_str()) == 0
                   : renameWithoutReplacing())) {
      fail(errno);
      return false;
    }
    forgetTemporary(temporary_);
    temporary_.clear();
    return true;
  }

  // The hidden file under the target's name only where none stands: a
  // rename that does not replace, or on a file system without one, a link
  // (which never replaces) and the hidden name's removal.
  bool renameWithoutReplacing() {
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                  RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(temporary_.c_str(), target_.c_str()) != 0) return false;
    unlink(temporary_.c_str());
    return true;
  }

  void removeTemporary() {
    if (temporary_.empty()) return;
    unlink(temporary_.c_str());
    forgetTemporary(temporary_);
    temporary_.clear();
  }

  void abandon() {
    ended_ = true;
    closeDescriptor();
    removeTemporary();
  }

  std::string target_;
  int fd_;
  std::string temporary_;
  bool replace_;
  off_t written_ = 0;     // bytes written so far
  SyncAhead syncAhead_;   // uses fd_: finished before it is closed
  DeviceStatus failure_;  // the first failure, which every later call answers
  bool ended_ = false;
};

// An unnamed file in `directory`, when the file system has them and
// /proc/self/fd can link it in later; -1 otherwise.
int openUnnamedFile(const std::string& directory) {
  const int fd =
      open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (faccessat(AT_FDCWD, procPathOf(fd).c_str(), F_OK, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(TemporaryFiles temporaries)
      : temporaries_(temporaries) {}

  // stat() follows symbolic links: a link to a regular file has its size.
  DeviceResult<int64_t> fileSize(const NativePath& path) override {
    struct stat info {};
    if (path.empty()) return statusFromErrno(ENOENT);
    if (stat(path.c_str(), &info) != 0) return statusFromErrno(errno);
    if (!S_ISREG(info.st_mode)) {
      return notARegularFile(whatItIsInstead(info.st_mode));
    }
    return static_cast<int64_t>(info.st_size);
  }

  // Never O_CREAT: a file that vanished since its size was read fails the
  // open. O_NONBLOCK keeps a FIFO or device swapped in from blocking the
  // open; fstat() then refuses it. The advisory lock stands for "no sharing";
  // a read-only descriptor can hold it, so no write access is asked for.
  // Only where the file system cannot lock a read-only descriptor (NFS turns
  // flock() into a byte-range write lock and answers EBADF) is the file
  // opened for reading and writing, so that the lock can be had there; it is
  // still only read.
  DeviceResult<std::unique_ptr<TuneFile>> openExclusive(
      const NativePath& path) override {
    int error = 0;
    DeviceResult<std::unique_ptr<TuneFile>> file =
        openRegularFile(path, O_RDONLY, LOCK_EX | LOCK_NB, error);
    if (!file && error == EBADF) {
      file = openRegularFile(path, O_RDWR, LOCK_EX | LOCK_NB, error);
    }
    return file;
  }

  DeviceResult<std::unique_ptr<TuneFile>> openForReading(
      const NativePath& path) override {
    int error = 0;
    return openRegularFile(path, O_RDONLY, 0, error);
  }

  std::optional<FileIdentity> identityOf(const NativePath& path) override {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return std::nullopt;
    return identityOfStatus(info);
  }

  std::optional<FileIdentity> standardOutputIdentity() override {
    return identityOfDescriptor(STDOUT_FILENO);
  }

  bool standardOutputIsTerminal() override {
    return isatty(STDOUT_FILENO) == 1;
  }

  std::optional<FileIdentity> standardInputIdentity() override {
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    return identityOfStatus(info);
  }

  // A regular file, or a name not taken yet, is replaced whole at commit. A
  // symbolic link stays: the file it names is replaced. Whatever else
  // already stands there (a device, a FIFO, a pipe such as /dev/fd/N) is
  // written into and never replaced; a directory, and a link that names
  // nothing, are refused.
  DeviceResult<std::unique_ptr<ReplacementFile>> beginReplacement(
      const NativePath& nativePath) override {
    const std::string& path = nativePath.native();
    if (path.empty()) return refuse(ENOENT);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      if (S_ISDIR(info.st_mode)) return refuse(EISDIR);
      const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return refuse(errno);
      return replacement(std::make_unique<DirectOutput>(fd, true));
    }
    const std::optional<std::string> target = replacementTarget(path);
    if (!target) return refuse(ENOENT);
    if (temporaries_ == TemporaryFiles::kUnnamedWherePossible) {
      const int fd = openUnnamedFile(directoryOf(*target));
      if (fd >= 0) {
        return replacement(std::make_unique<FileReplacement>(*target, fd, ""));
      }
    }
    std::string hidden = hiddenPattern(*target);
    const int fd = createRegisteredTemporary(hidden);
    if (fd < 0) return refuse(errno);
    return replacement(std::make_unique<FileReplacement>(*target, fd, hidden));
  }

  // A name that nothing stands at (lstat: a dangling link stands there),
  // made as a replacement would make it, and placed only if it is still
  // free at the commit.
  DeviceResult<std::unique_ptr<ReplacementFile>> beginNewFile(
      const NativePath& nativePath) override {
    const std::string& path = nativePath.native();
    if (path.empty()) return refuse(ENOENT);
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) return refuse(EEXIST);
    if (errno != ENOENT) return refuse(errno);
    if (temporaries_ == TemporaryFiles::kUnnamedWherePossible) {
      const int fd = openUnnamedFile(directoryOf(path));
      if (fd >= 0) {
        return replacement(
            std::make_unique<FileReplacement>(path, fd, "", false));
      }
    }
    std::string hidden = hiddenPattern(path);
    const int fd = createRegisteredTemporary(hidden);
    if (fd < 0) return refuse(errno);
    return replacement(
        std::make_unique<FileReplacement>(path, fd, hidden, false));
  }

  DeviceResult<std::unique_ptr<ReplacementFile>> beginStandardOutput()
      override {
    return replacement(std::make_unique<DirectOutput>(STDOUT_FILENO, false));
  }

  DeviceStatus readStandardInput(std::string& bytes) override {
    char buffer[65536];
    while (true) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return statusFromErrno(errno);
      if (got == 0) return {};
      bytes.append(buffer, static_cast<size_t>(got));
    }
  }

 private:
  static DeviceResult<std::unique_ptr<ReplacementFile>> refuse(int error) {
    return statusFromErrno(error);
  }
  static DeviceResult<std::unique_ptr<ReplacementFile>> replacement(
      std::unique_ptr<ReplacementFile> out) {
    return DeviceResult<std::unique_ptr<ReplacementFile>>(std::move(out));
  }

  // Opens an existing regular file with `access`, and takes the advisory
  // lock `lock` on it unless that is 0. On failure `error` is errno's value
  // (EINVAL for something that is not a regular file), else 0.
  static DeviceResult<std::unique_ptr<TuneFile>> openRegularFile(
      const std::string& path, int access, int lock, int& error) {
    const int fd =
        open(path.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return statusFromErrno(error);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (lock != 0 && flock(fd, lock) != 0)) {
      const bool regular = S_ISREG(info.st_mode);
      error = regular ? errno : EINVAL;
      ::close(fd);
      return regular ? statusFromErrno(error)
                     : notARegularFile(kNotRegularFile);
    }
    error = 0;
    return DeviceResult<std::unique_ptr<TuneFile>>(
        std::make_unique<PosixTuneFile>(fd, info.st_size));
  }

  TemporaryFiles temporaries_;
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem(TemporaryFiles temporaries) {
  return std::make_unique<PosixFileSystem>(temporaries);
}

}  // namespace warblet
