#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

class FakeTuneFile : public TuneFile {
 public:
  explicit FakeTuneFile(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t read(uint8_t* buffer, size_t size) override {
    if (closed_) {
      return 0;
    }
    size_t count = 0;
    while (count < size && position_ < bytes_.size()) {
      buffer[count++] = static_cast<uint8_t>(bytes_[position_++]);
    }
    return count;
  }
  int64_t length() override { return static_cast<int64_t>(bytes_.size()); }
  void close() override { closed_ = true; }

 private:
  std::string bytes_;
  size_t position_ = 0;
  bool closed_ = false;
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

std::optional<int64_t> FakeFileSystem::fileSize(const NativePath& path) {
  sized.push_back(path);
  const auto found = files.find(path);
  if (found == files.end()) {
    return std::nullopt;
  }
  return static_cast<int64_t>(found->second.size());
}

std::unique_ptr<TuneFile> FakeFileSystem::openExclusive(
    const NativePath& path) {
  opened.push_back(path);
  const auto found = files.find(path);
  if (found == files.end() || locked.count(path) != 0 ||
      unreadable.count(path) != 0) {
    return nullptr;
  }
  return std::make_unique<FakeTuneFile>(found->second);
}

std::unique_ptr<TuneFile> FakeFileSystem::openForReading(
    const NativePath& path) {
  openedForReading.push_back(path);
  const auto found = files.find(path);
  if (found == files.end() || unreadable.count(path) != 0) {
    return nullptr;
  }
  return std::make_unique<FakeTuneFile>(found->second);
}

bool FakeFileSystem::replaceFile(const NativePath& path, const uint8_t* data,
                                 size_t size) {
  files[path] = std::string(reinterpret_cast<const char*>(data), size);
  return true;
}

bool FakeFileSystem::writeStandardOutput(const uint8_t* data, size_t size) {
  standardOutput.append(reinterpret_cast<const char*>(data), size);
  return true;
}

std::optional<SoundHandle> FakeAudioOutput::loadWavSound(const uint8_t* image,
                                                         size_t size) {
  calls.push_back("load");
  loadedImages.emplace_back(image, image + size);
  if (!loadSucceeds) {
    return std::nullopt;
  }
  return static_cast<SoundHandle>(loadedImages.size());
}

int64_t FakeAudioOutput::soundDurationMs(SoundHandle sound) {
  calls.push_back("duration " + std::to_string(sound));
  return durationMs;
}

void FakePlayerRun::play(const std::string& tunePath, FileSystem& fileSystem) {
  Platform platform{console, fileSystem, clock, random, audio};
  runPlayer(platform, resources, frequencies, tunePath);
}

}  // namespace warblet
