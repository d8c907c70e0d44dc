/*
 * Keeps named byte strings in one in-memory map and serves them through the program's file
 * interface. Reading opens a private copy of an entry's bytes; writing gathers output in a
 * separate object that reaches the map through putFile only when committed. Each entry carries a
 * number that, with a fixed device number, forms the identity by which an open file and a path can
 * be compared. Standard output goes through the same writer with nowhere to deliver.
 */
#include <functional>
#include <new>
#include <utility>

#include "devices/web/web_devices.h"
#include "platform/memory_tune_file.h"

namespace warblet {
namespace {

constexpr uint64_t kWebDevice = 1;
constexpr char kNoSuchFile[] = "No such file or directory";

DeviceStatus noSuchFile() {
  return DeviceStatus::failure(DeviceFailure::kNotFound, kNoSuchFile);
}

// A copy of a held file's bytes, with the file's identity until it is
// closed.
class WebTuneFile : public MemoryTuneFile {
 public:
  WebTuneFile(std::string bytes, FileIdentity identity)
      : MemoryTuneFile(std::move(bytes)), identity_(identity) {}
  void close() override {
    MemoryTuneFile::close();
    identity_.reset();
  }
  std::optional<FileIdentity> identity() override { return identity_; }

 private:
  std::optional<FileIdentity> identity_;
};

// Collects the bytes and puts them under the name on commit, whole.
class WebReplacement : public ReplacementFile {
 public:
  using Commit = std::function<void(std::string)>;
  explicit WebReplacement(Commit commit) : commit_(std::move(commit)) {}

  DeviceStatus write(const uint8_t* data, size_t size) override {
    if (done_) return alreadyCommitted();
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return {};
  }

  // Room for the whole output at once, instead of the string growing (and
  // copying what it holds) as it is written. Where the room cannot be had,
  // the writes grow it as before.
  void expectSize(uint64_t bytes) override {
    // A size above max_size() would make reserve throw length_error, which the handler below does
    // not catch, and the cast could cut it short where size_t has 32 bits.
    if (done_ || bytes > bytes_.max_size()) return;
    try {
      bytes_.reserve(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
    }
  }

  DeviceStatus commit() override {
    if (done_) return alreadyCommitted();
    // Set before the bytes are moved out, so that later writes and commits fail with kClosed
    // instead of using the moved-from string.
    done_ = true;
    // Without a function, as for standard output, the collected bytes are dropped and the commit
    // still succeeds.
    if (commit_) commit_(std::move(bytes_));
    return {};
  }

 private:
  static DeviceStatus alreadyCommitted() {
    return DeviceStatus::failure(DeviceFailure::kClosed, "already committed");
  }

  Commit commit_;
  std::string bytes_;
  bool done_ = false;
};

}  // namespace

void WebFileSystem::putFile(const std::string& name, std::string bytes) {
  Entry& entry = files_[name];
  entry.bytes = std::move(bytes);
  // Zero marks an entry that files_[name] has just created, since numbers start at 1. A replaced
  // file keeps its number; one that was taken and put again gets a new one.
  if (entry.number == 0) entry.number = nextNumber_++;
}

// The pointer leads into the map: adding other names leaves it valid, putFile under the same name
// changes what it shows, and takeFile ends its life.
const std::string* WebFileSystem::file(const std::string& name) const {
  const auto found = files_.find(name);
  return found == files_.end() ? nullptr : &found->second.bytes;
}

std::optional<std::string> WebFileSystem::takeFile(const std::string& name) {
  const auto found = files_.find(name);
  if (found == files_.end()) return std::nullopt;
  std::string bytes = std::move(found->second.bytes);
  files_.erase(found);
  return bytes;
}

DeviceResult<int64_t> WebFileSystem::fileSize(const NativePath& path) {
  const std::string* bytes = file(path.string());
  if (bytes == nullptr) return noSuchFile();
  return static_cast<int64_t>(bytes->size());
}

DeviceResult<std::unique_ptr<TuneFile>> WebFileSystem::open(
    const NativePath& path) {
  const auto found = files_.find(path.string());
  if (found == files_.end()) return noSuchFile();
  // The bytes are copied here, so replacing or taking the entry later does not disturb a file
  // already open.
  return DeviceResult<std::unique_ptr<TuneFile>>(std::make_unique<WebTuneFile>(
      found->second.bytes, FileIdentity{kWebDevice, found->second.number}));
}

// The page's files have one reader at a time, the run: nothing else holds
// them.
DeviceResult<std::unique_ptr<TuneFile>> WebFileSystem::openExclusive(
    const NativePath& path) {
  return open(path);
}

DeviceResult<std::unique_ptr<TuneFile>> WebFileSystem::openForReading(
    const NativePath& path) {
  return open(path);
}

std::optional<FileIdentity> WebFileSystem::identityOf(const NativePath& path) {
  const auto found = files_.find(path.string());
  if (found == files_.end()) return std::nullopt;
  return FileIdentity{kWebDevice, found->second.number};
}

std::optional<FileIdentity> WebFileSystem::standardOutputIdentity() {
  return std::nullopt;
}

std::optional<FileIdentity> WebFileSystem::standardInputIdentity() {
  return std::nullopt;
}

DeviceResult<std::unique_ptr<ReplacementFile>> WebFileSystem::beginReplacement(
    const NativePath& path) {
  const std::string name = path.string();
  if (name.empty()) return noSuchFile();
  // The commit function holds a plain pointer to this file system, which must therefore still
  // exist when commit runs. A replacement dropped without a commit leaves the entry as it was.
  return DeviceResult<std::unique_ptr<ReplacementFile>>(
      std::make_unique<WebReplacement>([this, name](std::string bytes) {
        putFile(name, std::move(bytes));
      }));
}

DeviceResult<std::unique_ptr<ReplacementFile>>
WebFileSystem::beginStandardOutput() {
  return DeviceResult<std::unique_ptr<ReplacementFile>>(
      std::make_unique<WebReplacement>(nullptr));
}

// Reports success and leaves the caller's string untouched.
DeviceStatus WebFileSystem::readStandardInput(std::string& /*bytes*/) {
  return {};
}

}  // namespace warblet
