/*
 * Implements the parts of the test devices that need more than a line: an in-memory file system, a
 * console read back as text, an audio output and an audio backend that log their calls. File
 * operations first turn a path into a string key, follow the links, and then look the result up in
 * the public maps and sets that a test fills in beforehand. Opened files and replacements are
 * separate objects that report back through callbacks: one drops the exclusive hold, the other
 * stores the committed bytes. The audio side appends to its logs before it answers, so refused
 * requests are visible as well. Player runs are assembled from these same fakes at the end.
 */
#include "tests/fakes/fakes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/wav_format.h"

namespace warblet {
namespace {

constexpr char kInputOutputError[] = "Input/output error";

DeviceStatus noSuchFile() {
  return DeviceStatus::failure(DeviceFailure::kNotFound,
                               "No such file or directory");
}

DeviceStatus inputOutputError() {
  return DeviceStatus::failure(DeviceFailure::kFailed, kInputOutputError);
}

DeviceStatus alreadyCommitted() {
  return DeviceStatus::failure(DeviceFailure::kClosed, "already committed");
}

DeviceResult<std::unique_ptr<ReplacementFile>> replacement(
    std::unique_ptr<ReplacementFile> out) {
  return DeviceResult<std::unique_ptr<ReplacementFile>>(std::move(out));
}

// Reads of a file from `errorAt` on fail, as on a failing disk. `release`
// runs when the file is first closed or destroyed.
class FakeTuneFile : public TuneFile {
 public:
  FakeTuneFile(std::string bytes, size_t errorAt, FileIdentity identity,
               std::function<void()> release = nullptr)
      : bytes_(std::move(bytes)),
        errorAt_(errorAt),
        identity_(identity),
        release_(std::move(release)) {}
  // Closing first and destroying later is fine: the callback is gone after its first run, so the
  // hold is dropped once.
  ~FakeTuneFile() override { release(); }
  FakeTuneFile(const FakeTuneFile&) = delete;
  FakeTuneFile& operator=(const FakeTuneFile&) = delete;
  DeviceResult<size_t> read(uint8_t* buffer, size_t size) override {
    if (closed_) {
      return DeviceStatus::failure(DeviceFailure::kClosed,
                                   "Bad file descriptor");
    }
    // A read that reaches `errorAt_` midway succeeds short, and the next one fails. With 10 bytes
    // and an error at 4, a read of 6 returns 4 bytes, then the following read fails. A read of
    // size 0 succeeds even there, and an offset past the end of the bytes is never reached.
    if (size > 0 && position_ >= errorAt_) return inputOutputError();
    size_t count = 0;
    while (count < size && position_ < bytes_.size() && position_ < errorAt_) {
      buffer[count++] = static_cast<uint8_t>(bytes_[position_++]);
    }
    return count;
  }
  // The full length, even when a read error is set before the end.
  int64_t length() override { return static_cast<int64_t>(bytes_.size()); }
  void close() override {
    closed_ = true;
    release();
  }
  std::optional<FileIdentity> identity() override {
    if (closed_) return std::nullopt;
    return identity_;
  }

 private:
  void release() {
    // The member is emptied before the callback runs, so a later close() or the destructor finds
    // nothing to call.
    if (release_) std::exchange(release_, nullptr)();
  }

  std::string bytes_;
  size_t position_ = 0;
  size_t errorAt_;
  FileIdentity identity_;
  std::function<void()> release_;
  bool closed_ = false;
};

// Collects the bytes and hands them to `commit` when committed; a
// replacement that dies uncommitted counts as abandoned.
class FakeReplacement : public ReplacementFile {
 public:
  // `abandoned` is kept by reference and written in the destructor, so the counter must outlive
  // this object.
  FakeReplacement(size_t limit, std::function<bool(const std::string&)> commit,
                  int& abandoned)
      : limit_(limit), commit_(std::move(commit)), abandoned_(abandoned) {}
  ~FakeReplacement() override {
    if (!committed_) ++abandoned_;
  }
  FakeReplacement(const FakeReplacement&) = delete;
  FakeReplacement& operator=(const FakeReplacement&) = delete;

  DeviceStatus write(const uint8_t* data, size_t size) override {
    if (committed_) return alreadyCommitted();
    if (!failure_.ok()) return failure_;
    // Compares with the room left instead of adding the sizes, which could wrap round. With a
    // limit of 10 and 7 bytes held there is room for 3: a write of 3 passes, while a write of 4
    // fails and none of it is kept.
    if (size > limit_ - std::min(limit_, bytes_.size())) {
      failure_ = DeviceStatus::failure(DeviceFailure::kFailed,
                                       "No space left on device");
      return failure_;
    }
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return {};
  }
  DeviceStatus commit() override {
    if (committed_) return alreadyCommitted();
    if (!failure_.ok()) return failure_;
    // Set before the callback, so an attempt that fails there is final too: a second commit()
    // answers "already committed", and the destructor does not count it as abandoned.
    committed_ = true;
    if (!commit_(bytes_)) {
      return DeviceStatus::failure(DeviceFailure::kFailed, kInputOutputError);
    }
    return {};
  }

 private:
  size_t limit_;
  std::function<bool(const std::string&)> commit_;
  int& abandoned_;
  std::string bytes_;
  DeviceStatus failure_;  // the first failure, which every later call answers
  bool committed_ = false;
};

}  // namespace

std::string FakeConsole::screen() const {
  std::string out;
  for (const ConsoleItem& item : items) {
    out += utf8FromText(item.text);
    if (item.lineEnd) {
      out += "\n";
    }
  }
  return out;
}

std::string FakeFileSystem::resolve(const std::string& path) const {
  std::string resolved = path;
  // The bound lets a chain through every link finish and stops a circle. With a to b and b to c,
  // three rounds go a, b, c and stop at c; with a to b and b to a, the loop gives up after three
  // rounds and returns b. Only whole paths are looked up, so a link in the middle of a path is not
  // followed.
  for (size_t hops = 0; hops <= links.size(); ++hops) {
    const auto link = links.find(resolved);
    if (link == links.end()) break;
    resolved = link->second;
  }
  return resolved;
}

FileIdentity FakeFileSystem::identityOfPath(const std::string& resolvedPath) {
  // Depends on the path alone, so a file keeps its identity when its bytes are replaced. Links are
  // not followed here: callers resolve first, or two names of one file would differ.
  return {1, std::hash<std::string>{}(resolvedPath)};
}

namespace {

// Templates, so that only the branch of the system's own path type is
// compiled.
template <typename Path>
std::string pathKey(const Path& path) {
  if constexpr (std::is_same_v<typename Path::value_type, char>) {
    return path.native();
  } else {
    return utf8FromText(displayTextOfPath(path));
  }
}

template <typename Path>
Path nativePathOf(const std::string& path) {
  if constexpr (std::is_same_v<typename Path::value_type, char>) {
    return Path(path);
  } else {
    const Text units = textFromUtf8(path);
    // Built from iterators, unit by unit, so that Text and the path's string need not have the
    // same character type.
    return Path(typename Path::string_type(units.begin(), units.end()));
  }
}

}  // namespace

std::string fakePathKey(const NativePath& path) { return pathKey(path); }

NativePath fakeNativePath(const std::string& path) {
  return nativePathOf<NativePath>(path);
}

DeviceResult<int64_t> FakeFileSystem::fileSize(const NativePath& path) {
  // Logged as the caller spelled it, before links are followed and whether or not the question
  // succeeds.
  sized.push_back(fakePathKey(path));
  const std::string resolved = resolve(fakePathKey(path));
  const auto found = files.find(resolved);
  if (found == files.end()) {
    if (directories.count(resolved) != 0) {
      return DeviceStatus::failure(DeviceFailure::kUnsupported,
                                   "it is a directory");
    }
    return noSuchFile();
  }
  return static_cast<int64_t>(found->second.size());
}

DeviceResult<std::unique_ptr<TuneFile>> FakeFileSystem::openExclusive(
    const NativePath& path) {
  opened.push_back(fakePathKey(path));
  const std::string resolved = resolve(fakePathKey(path));
  // Both sets are searched by the resolved path, so `locked` must name the file itself and not a
  // link to it. This comes before the lookup, so a locked path with no file answers busy, not "not
  // found".
  if (locked.count(resolved) != 0 || held_->count(resolved) != 0) {
    return DeviceStatus::failure(DeviceFailure::kBusy,
                                 "Resource temporarily unavailable");
  }
  DeviceResult<std::unique_ptr<TuneFile>> file =
      openForReadingUnrecorded(fakePathKey(path), true);
  // Held only after a successful open, since a failed one yields no file whose closing would drop
  // the hold.
  if (file) held_->insert(resolved);
  return file;
}

DeviceResult<std::unique_ptr<TuneFile>> FakeFileSystem::openForReading(
    const NativePath& path) {
  openedForReading.push_back(fakePathKey(path));
  // Neither `locked` nor `held_` is consulted, so a shared open succeeds while the file is held
  // exclusively.
  return openForReadingUnrecorded(fakePathKey(path), false);
}

DeviceResult<std::unique_ptr<TuneFile>>
FakeFileSystem::openForReadingUnrecorded(const std::string& path,
                                         bool exclusive) {
  const std::string resolved = resolve(path);
  const auto found = files.find(resolved);
  if (found == files.end()) return noSuchFile();
  if (unreadable.count(resolved) != 0) {
    return DeviceStatus::failure(DeviceFailure::kDenied, "Permission denied");
  }
  const auto errorAt = readErrorAt.find(resolved);
  std::function<void()> release;
  if (exclusive) {
    // Captures a copy of the shared pointer and not `this`, so a file closed after the file system
    // is gone still erases from a living set.
    release = [held = held_, resolved] { held->erase(resolved); };
  }
  // The file gets its own copy of the bytes, so a replacement committed later does not change what
  // an open file reads. SIZE_MAX stands for no read error.
  return DeviceResult<std::unique_ptr<TuneFile>>(std::make_unique<FakeTuneFile>(
      found->second, errorAt == readErrorAt.end() ? SIZE_MAX : errorAt->second,
      identityOfPath(resolved), std::move(release)));
}

DeviceStatus FakeFileSystem::readStandardInput(std::string& bytes) {
  // The input is appended before the failure is reported, so the caller sees what arrived ahead of
  // the error.
  bytes += standardInput;
  if (standardInputFails) return inputOutputError();
  return {};
}

std::optional<FileIdentity> FakeFileSystem::identityOf(const NativePath& path) {
  const std::string resolved = resolve(fakePathKey(path));
  if (files.count(resolved) == 0 && directories.count(resolved) == 0) {
    return std::nullopt;
  }
  return identityOfPath(resolved);
}

DeviceResult<std::unique_ptr<ReplacementFile>> FakeFileSystem::beginReplacement(
    const NativePath& path) {
  const std::string resolved = resolve(fakePathKey(path));
  if (path.empty()) {
    return DeviceStatus::failure(DeviceFailure::kNotFound,
                                 "No such file or directory");
  }
  if (directories.count(resolved) != 0) {
    return DeviceStatus::failure(DeviceFailure::kFailed, "Is a directory");
  }
  if (unwritable.count(resolved) != 0) {
    return DeviceStatus::failure(DeviceFailure::kDenied, "Permission denied");
  }
  // The target is fixed now, so links changed before the commit have no effect, and the bytes land
  // in the linked file while the link stays. The target need not exist yet. Unlike an open file,
  // the replacement refers to this file system and must not outlive it.
  return replacement(std::make_unique<FakeReplacement>(
      writeLimit,
      [this, resolved](const std::string& bytes) {
        files[resolved] = bytes;
        replaced.push_back(resolved);
        return true;
      },
      abandoned));
}

DeviceResult<std::unique_ptr<ReplacementFile>>
FakeFileSystem::beginStandardOutput() {
  // Standard output gets every piece as it is written.
  class StandardOutput : public ReplacementFile {
   public:
    explicit StandardOutput(FakeFileSystem& files) : files_(files) {}
    DeviceStatus write(const uint8_t* data, size_t size) override {
      // Looked up at each call, so a test can break the pipe between two writes; the pieces
      // already written stay in `standardOutput`.
      if (files_.standardOutputFails) return brokenPipe();
      files_.standardOutput.append(reinterpret_cast<const char*>(data), size);
      return {};
    }
    DeviceStatus commit() override {
      return files_.standardOutputFails ? brokenPipe() : DeviceStatus();
    }
    static DeviceStatus brokenPipe() {
      return DeviceStatus::failure(DeviceFailure::kFailed, "Broken pipe");
    }

   private:
    FakeFileSystem& files_;
  };
  return replacement(std::make_unique<StandardOutput>(*this));
}

namespace {

constexpr std::chrono::milliseconds kWrittenWait{1000};

// The bytes as a reader takes them, letting go as it goes, so that a
// writer's ring goes round.
std::vector<uint8_t> takeWhole(const uint8_t* samples, size_t bytes,
                               const WrittenExtent* written) {
  std::vector<uint8_t> copy;
  // Without an extent the samples are already whole and can be copied at once.
  if (written == nullptr) {
    copy.assign(samples, samples + bytes);
    return copy;
  }
  copy.reserve(bytes);
  while (copy.size() < bytes) {
    // Asks for just one byte more than it has, so it takes whatever is ready instead of waiting
    // for the whole sound, which a ring smaller than the sound could never hold. A wait that
    // brings nothing new leads to another wait.
    const size_t ready =
        std::min(bytes, written->waitFor(copy.size() + 1, kWrittenWait));
    while (copy.size() < ready) {
      size_t together = 0;
      const uint8_t* from = written->locate(samples, copy.size(), together);
      // One stretch may end before the ready bytes do, where a ring wraps. With 6 bytes copied, 10
      // ready and a stretch of 3, this takes 3, and the next round locates the last one.
      copy.insert(copy.end(), from,
                  from + std::min(together, ready - copy.size()));
    }
    // Passes the total taken so far, and only after the copying, since the writer may then reuse
    // that space.
    written->letGo(copy.size());
  }
  return copy;
}

}  // namespace

DeviceResult<SoundHandle> FakeAudioOutput::loadSound(
    const SoundFormat& format, const uint8_t* samples, size_t bytes,
    const WrittenExtent* written) {
  calls.push_back("load");
  const std::vector<uint8_t> taken = takeWhole(samples, bytes, written);
  const int64_t frameBytes =
      int64_t{format.channels} * (format.bitsPerSample / 8);
  // The header wants whole frames: 16-bit stereo has 2 * 2 = 4 bytes a frame, so 4000 bytes make
  // 1000 frames. A format under 8 bits or without channels gives 0 bytes a frame, and the check
  // avoids dividing by it.
  const std::optional<WavHeaderBytes> header =
      wavHeader(frameBytes == 0 ? 0 : static_cast<int64_t>(bytes) / frameBytes,
                format.channels, static_cast<int32_t>(format.sampleRate),
                format.bitsPerSample);
  // When no header can be made for the format, the image is the bare samples.
  const size_t headerBytes = header ? header->size() : 0;
  std::vector<uint8_t> image(headerBytes + bytes);
  if (header) std::copy(header->begin(), header->end(), image.begin());
  std::copy(taken.begin(), taken.end(), image.begin() + headerBytes);
  loadedImages.push_back(std::move(image));
  if (!loadSucceeds) {
    return DeviceStatus::failure(DeviceFailure::kUnsupported, "refused");
  }
  // Handles count from 1 and are shared with loadWavSound(). A refused load has stored its image
  // too, so it uses up a number: after one refusal the next sound is 2.
  return static_cast<SoundHandle>(loadedImages.size());
}

DeviceResult<SoundHandle> FakeAudioOutput::loadWavSound(const uint8_t* image,
                                                        size_t size) {
  calls.push_back("load");
  loadedImages.emplace_back(image, image + size);
  if (!loadSucceeds) {
    return DeviceStatus::failure(DeviceFailure::kUnsupported, "refused");
  }
  return static_cast<SoundHandle>(loadedImages.size());
}

int64_t FakeAudioOutput::soundDurationMs(SoundHandle sound) {
  calls.push_back("duration " + std::to_string(sound));
  return durationMs;
}

SoundProgress FakeAudioOutput::soundProgress(SoundHandle /*sound*/) {
  // Runs before `progress` is looked at, so the callback can still change the answer to this very
  // call.
  if (onProgress) onProgress();
  const size_t asked = progressAsked++;
  if (progress.empty()) return SoundProgress{};
  // With three answers, the calls get indexes 0, 1, 2, 2 and so on. The count runs across all
  // sounds, not per handle.
  return progress[std::min(asked, progress.size() - 1)];
}

namespace {

class FakeBackendSound : public BackendSound {
 public:
  FakeBackendSound(AudioBackendRecord& record, size_t number)
      : record_(record), number_(std::to_string(number)) {
    ++record_.soundsAlive;
  }
  ~FakeBackendSound() override {
    record_.calls.push_back("free " + number_);
    --record_.soundsAlive;
  }
  void start() override { record_.calls.push_back("start " + number_); }
  // Read from the record at each call, so a test can move a playing sound on by changing the
  // record.
  SoundProgress progress() override { return record_.progress; }

 private:
  AudioBackendRecord& record_;
  const std::string number_;
};

}  // namespace

DeviceResult<std::unique_ptr<BackendSound>> FakeAudioBackend::makeSound(
    const PcmSound& sound) {
  record_.calls.push_back("make");
  // A failed make is logged in `calls` but adds no sound, so it uses up no number.
  if (!record_.makeAnswer.ok()) return record_.makeAnswer;
  record_.sounds.push_back(sound);
  // The sound is already in the list, so its size is the number: the first sound logs "start 1"
  // and "free 1".
  return std::unique_ptr<BackendSound>(
      std::make_unique<FakeBackendSound>(record_, record_.sounds.size()));
}

AudioBackendMaker fakeAudioBackend(AudioBackendRecord& record) {
  // The record is captured by reference, so every backend from this maker writes to the same one,
  // and it must outlive the maker too.
  return [&record](const SoundFormat& likely) {
    record.likely.push_back(likely);
    return std::make_unique<FakeAudioBackend>(record);
  };
}

void FakePlayerRun::play(const std::string& tunePath, FileSystem& fileSystem) {
  // The fakes belong to the run and are not reset here, so a second play() goes on from the clock,
  // files and logs the first one left.
  Platform platform{console, fileSystem, clock, random, audio};
  runPlayer(platform, resources, fakeNativePath(tunePath));
}

}  // namespace warblet
