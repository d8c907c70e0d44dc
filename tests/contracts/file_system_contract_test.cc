// What every FileSystem promises (platform/file_system.h), checked on the
// system's own file system in a folder of its own on the disk (the browser's
// files held in memory in the web build) and on the fake. What only one
// system does (its reasons' words, links, devices, locks that other programs
// take, standard input) is tested beside that system's file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "devices/system_devices.h"
#include "tests/fakes/fakes.h"

#ifdef __EMSCRIPTEN__
#include "devices/web/web_devices.h"
#endif

namespace warblet {
namespace {

// A file system under test with a folder of its own, and the means to set
// up what a case needs there and to look at what the case left behind.
// Names are plain ASCII names in that folder.
class FileScene {
 public:
  virtual ~FileScene() = default;
  virtual FileSystem& files() = 0;
  virtual NativePath path(const std::string& name) const = 0;
  virtual void putFile(const std::string& name, const std::string& bytes) = 0;
  // Only where the file system has folders.
  virtual void makeFolder(const std::string& name) = 0;
  // Gives the file `name` the second name `other` (a hard link on a disk);
  // false where a file can have only one name.
  virtual bool addName(const std::string& name, const std::string& other) = 0;
  // The file's bytes; nothing when there is no file by that name.
  virtual std::optional<std::string> contents(
      const std::string& name) const = 0;
  // The names in the folder, sorted; nothing where they cannot be listed.
  virtual std::optional<std::vector<std::string>> names() const = 0;
};

// What a file system has, beside what every one promises.
struct FileSystemMaker {
  const char* name;
  bool folders;     // a path may name a folder, which is no file
  bool wholePaths;  // a path into a folder that does not exist is refused
  bool exclusive;   // an exclusive open keeps out the next until it closes
  std::function<std::unique_ptr<FileScene>()> make;
};

void PrintTo(const FileSystemMaker& maker, std::ostream* out) {
  *out << maker.name;
}

std::string nameOf(const testing::TestParamInfo<FileSystemMaker>& info) {
  return info.param.name;
}

#ifndef __EMSCRIPTEN__
namespace fs = std::filesystem;

// The system's file system in a new folder under the temporary folder.
class DiskScene : public FileScene {
 public:
  DiskScene() : files_(makeSystemFileSystem()) {
    static int made = 0;
    folder_ = fs::temp_directory_path() /
              ("warblet-contract-" + std::to_string(std::random_device{}()) +
               "-" + std::to_string(++made));
    fs::create_directories(folder_);
  }
  ~DiskScene() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  DiskScene(const DiskScene&) = delete;
  DiskScene& operator=(const DiskScene&) = delete;

  FileSystem& files() override { return *files_; }
  NativePath path(const std::string& name) const override {
    return folder_ / name;
  }
  void putFile(const std::string& name, const std::string& bytes) override {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  void makeFolder(const std::string& name) override {
    fs::create_directory(path(name));
  }
  bool addName(const std::string& name, const std::string& other) override {
    std::error_code error;
    fs::create_hard_link(path(name), path(other), error);
    return !error;
  }
  std::optional<std::string> contents(const std::string& name) const override {
    if (!fs::is_regular_file(path(name))) return std::nullopt;
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::optional<std::vector<std::string>> names() const override {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::unique_ptr<FileSystem> files_;
  fs::path folder_;
};
#endif

// The fake, its folder a name that every path starts with.
class FakeScene : public FileScene {
 public:
  FileSystem& files() override { return files_; }
  NativePath path(const std::string& name) const override {
    return fakeNativePath(key(name));
  }
  void putFile(const std::string& name, const std::string& bytes) override {
    files_.addFile(key(name), bytes);
  }
  void makeFolder(const std::string& name) override {
    files_.directories.insert(key(name));
  }
  bool addName(const std::string& name, const std::string& other) override {
    files_.links[key(other)] = key(name);
    return true;
  }
  std::optional<std::string> contents(const std::string& name) const override {
    const auto found = files_.files.find(files_.resolve(key(name)));
    if (found == files_.files.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::vector<std::string>> names() const override {
    std::vector<std::string> found;
    const auto collect = [&found](const std::string& entry) {
      if (entry.rfind(kFolder, 0) != 0) return;
      const std::string name = entry.substr(kFolder.size());
      if (name.find('/') == std::string::npos) found.push_back(name);
    };
    for (const auto& [entry, bytes] : files_.files) collect(entry);
    for (const auto& [entry, target] : files_.links) collect(entry);
    for (const std::string& entry : files_.directories) collect(entry);
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  static inline const std::string kFolder = "folder/";
  static std::string key(const std::string& name) { return kFolder + name; }

  FakeFileSystem files_;
};

#ifdef __EMSCRIPTEN__
// The browser's files: plain names without folders, held in memory.
class WebScene : public FileScene {
 public:
  FileSystem& files() override { return files_; }
  NativePath path(const std::string& name) const override {
    return NativePath(name);
  }
  void putFile(const std::string& name, const std::string& bytes) override {
    files_.putFile(name, bytes);
  }
  void makeFolder(const std::string& /*name*/) override {}
  bool addName(const std::string& /*name*/,
               const std::string& /*other*/) override {
    return false;
  }
  std::optional<std::string> contents(const std::string& name) const override {
    const std::string* bytes = files_.file(name);
    if (bytes == nullptr) return std::nullopt;
    return *bytes;
  }
  std::optional<std::vector<std::string>> names() const override {
    return std::nullopt;
  }

 private:
  WebFileSystem files_;
};
#endif

class FileSystemContract : public testing::TestWithParam<FileSystemMaker> {
 protected:
  FileSystem& files() { return scene_->files(); }
  FileScene& scene() { return *scene_; }
  bool hasFolders() const { return GetParam().folders; }

  // The whole file, read three bytes at a time; a failed read ends it.
  static std::string readAll(TuneFile& file) {
    std::string out;
    uint8_t chunk[3];
    DeviceResult<size_t> got = file.read(chunk, sizeof chunk);
    for (; got && *got > 0; got = file.read(chunk, sizeof chunk)) {
      out.append(reinterpret_cast<char*>(chunk), *got);
    }
    return out;
  }
  static const uint8_t* bytesOf(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
  }

 private:
  std::unique_ptr<FileScene> scene_ = GetParam().make();
};

// A file's size is its length in bytes, an empty file's 0; a name that
// names nothing has none (kNotFound), nor does a folder (kUnsupported, with
// what it is instead).
TEST_P(FileSystemContract, OnlyAFileHasASize) {
  scene().putFile("tune.txt", "4C2 8D2");
  scene().putFile("empty.txt", "");
  const std::pair<NativePath, int64_t> sized[] = {
      {scene().path("tune.txt"), 7}, {scene().path("empty.txt"), 0}};
  for (const auto& [path, size] : sized) {
    const DeviceResult<int64_t> answer = files().fileSize(path);
    ASSERT_TRUE(answer) << path << ": " << answer.status().reason();
    EXPECT_EQ(*answer, size) << path;
  }
  for (const NativePath& path : {scene().path("missing.txt"), NativePath()}) {
    const DeviceResult<int64_t> answer = files().fileSize(path);
    EXPECT_FALSE(answer) << path;
    EXPECT_EQ(answer.status().kind(), DeviceFailure::kNotFound) << path;
    EXPECT_FALSE(answer.status().reason().empty()) << path;
  }
  if (!hasFolders()) return;
  scene().makeFolder("sub");
  const DeviceResult<int64_t> folder = files().fileSize(scene().path("sub"));
  EXPECT_FALSE(folder);
  EXPECT_EQ(folder.status().kind(), DeviceFailure::kUnsupported);
  EXPECT_EQ(folder.status().reason(), "it is a directory");
}

// Either open reads the file whole, with its length, and 0 at its end; once
// closed (more than once is harmless) a read fails with kClosed and the file
// has no identity.
TEST_P(FileSystemContract, AnOpenFileReadsWholeAndFailsOnceClosed) {
  const std::string bytes("TEMPO=9\0x", 9);
  scene().putFile("tune.txt", bytes);
  for (const bool exclusive : {true, false}) {
    DeviceResult<std::unique_ptr<TuneFile>> opened =
        exclusive ? files().openExclusive(scene().path("tune.txt"))
                  : files().openForReading(scene().path("tune.txt"));
    ASSERT_TRUE(opened) << opened.status().reason();
    ASSERT_NE(*opened, nullptr);
    TuneFile& file = **opened;
    EXPECT_EQ(file.length(), 9) << exclusive;
    EXPECT_EQ(readAll(file), bytes) << exclusive;
    uint8_t byte = 0;
    const DeviceResult<size_t> atTheEnd = file.read(&byte, 1);
    ASSERT_TRUE(atTheEnd) << atTheEnd.status().reason();
    EXPECT_EQ(*atTheEnd, 0U) << exclusive;
    file.close();
    file.close();
    const DeviceResult<size_t> closed = file.read(&byte, 1);
    EXPECT_FALSE(closed) << exclusive;
    EXPECT_EQ(closed.status().kind(), DeviceFailure::kClosed) << exclusive;
    EXPECT_EQ(file.identity(), std::nullopt) << exclusive;
  }
}

// An open never creates a file: a name that names nothing is refused
// (kNotFound) and still names nothing; so is a folder refused.
TEST_P(FileSystemContract, OpensRefuseWhatIsNoFileAndCreateNothing) {
  for (const NativePath& path : {scene().path("missing.txt"), NativePath()}) {
    for (const bool exclusive : {true, false}) {
      const DeviceResult<std::unique_ptr<TuneFile>> opened =
          exclusive ? files().openExclusive(path)
                    : files().openForReading(path);
      EXPECT_FALSE(opened) << path << " " << exclusive;
      EXPECT_EQ(opened.status().kind(), DeviceFailure::kNotFound) << path;
      EXPECT_FALSE(opened.status().reason().empty()) << path;
    }
  }
  EXPECT_EQ(scene().contents("missing.txt"), std::nullopt);
  if (!hasFolders()) return;
  scene().makeFolder("sub");
  EXPECT_FALSE(files().openExclusive(scene().path("sub")));
  EXPECT_FALSE(files().openForReading(scene().path("sub")));
}

// While an exclusive open holds the file, the next exclusive open fails
// (kBusy, with the reason); once it is closed the file opens again.
TEST_P(FileSystemContract, AnExclusiveOpenKeepsTheNextOneOut) {
  if (!GetParam().exclusive) GTEST_SKIP() << "one reader at a time";
  scene().putFile("tune.txt", "4C2");
  const NativePath tune = scene().path("tune.txt");
  DeviceResult<std::unique_ptr<TuneFile>> first = files().openExclusive(tune);
  ASSERT_TRUE(first) << first.status().reason();
  const DeviceResult<std::unique_ptr<TuneFile>> second =
      files().openExclusive(tune);
  EXPECT_FALSE(second);
  EXPECT_EQ(second.status().kind(), DeviceFailure::kBusy);
  EXPECT_FALSE(second.status().reason().empty());
  (*first)->close();
  DeviceResult<std::unique_ptr<TuneFile>> again = files().openExclusive(tune);
  ASSERT_TRUE(again) << again.status().reason();
  EXPECT_EQ(readAll(**again), "4C2");
}

// Every name of one file, and the file opened by any of them, has the
// file's identity; another file has another, and a name of nothing none.
TEST_P(FileSystemContract, EveryNameOfAFileHasItsIdentity) {
  scene().putFile("tune.txt", "4C2");
  scene().putFile("other.txt", "4C2");
  const std::optional<FileIdentity> identity =
      files().identityOf(scene().path("tune.txt"));
  ASSERT_TRUE(identity.has_value());
  EXPECT_NE(files().identityOf(scene().path("other.txt")), identity);
  EXPECT_EQ(files().identityOf(scene().path("missing.txt")), std::nullopt);
  std::vector<std::string> names = {"tune.txt"};
  if (scene().addName("tune.txt", "second.txt")) names.push_back("second.txt");
  for (const std::string& name : names) {
    EXPECT_EQ(files().identityOf(scene().path(name)), identity) << name;
    DeviceResult<std::unique_ptr<TuneFile>> opened =
        files().openForReading(scene().path(name));
    ASSERT_TRUE(opened) << name << ": " << opened.status().reason();
    EXPECT_EQ((*opened)->identity(), identity) << name;
  }
}

// A replacement of an existing file or of a name not taken yet leaves
// exactly the bytes written, and nothing else beside them.
TEST_P(FileSystemContract, ReplacingLeavesExactlyTheBytesAndNothingElse) {
  scene().putFile("out.wav", "old contents");
  const std::string image("RIFF\0\0\0\0WAVE", 12);
  const DeviceStatus replaced = files().replaceFile(
      scene().path("out.wav"), bytesOf(image), image.size());
  ASSERT_TRUE(replaced) << replaced.reason();
  EXPECT_EQ(scene().contents("out.wav"), image);
  const DeviceStatus fresh =
      files().replaceFile(scene().path("new.wav"), nullptr, 0);
  ASSERT_TRUE(fresh) << fresh.reason();
  EXPECT_EQ(scene().contents("new.wav"), "");
  if (const auto names = scene().names()) {
    EXPECT_EQ(*names, (std::vector<std::string>{"new.wav", "out.wav"}));
  }
}

// Written in pieces, a replacement shows nothing before its commit; one
// abandoned leaves everything as it was. After the commit, every write and
// commit fails (kClosed, "already committed").
TEST_P(FileSystemContract, AReplacementShowsNothingBeforeItsCommit) {
  for (const bool existing : {true, false}) {
    if (existing) scene().putFile("out.wav", "old");
    const std::optional<std::string> before = scene().contents("out.wav");
    const auto namesBefore = scene().names();
    for (const bool commit : {false, true}) {
      DeviceResult<std::unique_ptr<ReplacementFile>> begun =
          files().beginReplacement(scene().path("out.wav"));
      ASSERT_TRUE(begun) << begun.status().reason();
      std::unique_ptr<ReplacementFile> replacement = std::move(*begun);
      ASSERT_TRUE(replacement->write(bytesOf("RIFF"), 4));
      ASSERT_TRUE(replacement->write(bytesOf("WAVE"), 4));
      EXPECT_EQ(scene().contents("out.wav"), before) << existing;
      if (commit) {
        const DeviceStatus committed = replacement->commit();
        ASSERT_TRUE(committed) << committed.reason();
        EXPECT_EQ(scene().contents("out.wav"), "RIFFWAVE") << existing;
        const DeviceStatus late = replacement->write(bytesOf("x"), 1);
        EXPECT_EQ(late.kind(), DeviceFailure::kClosed);
        EXPECT_EQ(late.reason(), "already committed");
        EXPECT_EQ(replacement->commit().kind(), DeviceFailure::kClosed);
        EXPECT_EQ(scene().contents("out.wav"), "RIFFWAVE") << existing;
      }
      replacement.reset();
      if (!commit) {
        EXPECT_EQ(scene().contents("out.wav"), before) << existing;
        EXPECT_EQ(scene().names(), namesBefore) << existing;
      }
    }
  }
}

// A folder, a path in a folder that does not exist and the empty path are
// refused, with the reason, and nothing changes anywhere.
TEST_P(FileSystemContract, RefusedReplacementsLeaveEverythingAsItWas) {
  const uint8_t byte = 'y';
  const DeviceStatus empty = files().replaceFile(NativePath(), &byte, 1);
  EXPECT_EQ(empty.kind(), DeviceFailure::kNotFound);
  EXPECT_FALSE(empty.reason().empty());
  if (!hasFolders()) return;
  scene().makeFolder("sub");
  scene().putFile("sub/keep", "x");
  const DeviceStatus folder =
      files().replaceFile(scene().path("sub"), &byte, 1);
  EXPECT_FALSE(folder);
  EXPECT_FALSE(folder.reason().empty());
  if (GetParam().wholePaths) {
    const DeviceStatus nowhere =
        files().replaceFile(scene().path("nowhere/out.wav"), &byte, 1);
    EXPECT_EQ(nowhere.kind(), DeviceFailure::kNotFound);
    EXPECT_FALSE(nowhere.reason().empty());
  }
  EXPECT_EQ(scene().names(), std::vector<std::string>{"sub"});
  EXPECT_EQ(scene().contents("sub/keep"), "x");
}

INSTANTIATE_TEST_SUITE_P(
    EveryFileSystem, FileSystemContract,
    testing::Values(
#ifdef __EMSCRIPTEN__
        FileSystemMaker{"Web", false, false, false,
                        [] { return std::make_unique<WebScene>(); }},
#else
        FileSystemMaker{"System", true, true, true,
                        [] { return std::make_unique<DiskScene>(); }},
#endif
        FileSystemMaker{"Fake", true, false, true,
                        [] { return std::make_unique<FakeScene>(); }}),
    nameOf);

}  // namespace
}  // namespace warblet
