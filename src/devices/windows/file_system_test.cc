#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/windows/windows_devices.h"

namespace warblet {
namespace {

namespace fs = std::filesystem;

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (L"warblet-fs-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::wstring& name) const { return dir_ / name; }
  fs::path write(const std::wstring& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string readAll(TuneFile& file) {
    std::string out;
    uint8_t chunk[3];
    DeviceResult<size_t> got = file.read(chunk, sizeof chunk);
    for (; got && *got > 0; got = file.read(chunk, sizeof chunk)) {
      out.append(reinterpret_cast<char*>(chunk), *got);
    }
    return out;
  }
  std::optional<int64_t> sizeOf(const fs::path& path) {
    const DeviceResult<int64_t> size = files_->fileSize(path);
    if (!size) return std::nullopt;
    return *size;
  }

  fs::path dir_;
  std::unique_ptr<FileSystem> files_ = makeWindowsFileSystem();
};

// '*' and '?' are taken literally: no other file's size answers for them.
TEST_F(WindowsFileSystemTest, SizeOnlyForFilesAndNeverThroughWildcards) {
  write(L"tune.txt", "4C2 8D2");
  write(L"empty.txt", "");
  fs::create_directory(path(L"sub"));
  const std::pair<fs::path, std::optional<int64_t>> cases[] = {
      {path(L"tune.txt"), 7},           {path(L"empty.txt"), 0},
      {path(L"TUNE.TXT"), 7},  // names do not heed case on Windows
      {path(L"*.txt"), std::nullopt},   {path(L"tune.tx?"), std::nullopt},
      {path(L"t*"), std::nullopt},      {path(L"sub"), std::nullopt},
      {path(L"missing"), std::nullopt}, {L"NUL", std::nullopt},
      {L"CON", std::nullopt},           {L"", std::nullopt},
  };
  for (const auto& [name, size] : cases) {
    EXPECT_EQ(sizeOf(name), size) << name.string();
  }
}

TEST_F(WindowsFileSystemTest, ExclusiveOpenKeepsEveryOtherOpenerOut) {
  const fs::path tune = write(L"tune.txt", "4C2 8D2");
  DeviceResult<std::unique_ptr<TuneFile>> opened = files_->openExclusive(tune);
  ASSERT_TRUE(opened);
  TuneFile& held = **opened;
  EXPECT_EQ(files_->openExclusive(tune).status().kind(), DeviceFailure::kBusy);
  EXPECT_EQ(files_->openForReading(tune).status().kind(), DeviceFailure::kBusy);
  EXPECT_EQ(held.length(), 7);
  EXPECT_EQ(readAll(held), "4C2 8D2");
  held.close();
  held.close();
  uint8_t byte = 0;
  const DeviceResult<size_t> afterClose = held.read(&byte, 1);
  EXPECT_FALSE(afterClose);
  EXPECT_EQ(afterClose.status().kind(), DeviceFailure::kClosed);
  EXPECT_FALSE(afterClose.status().reason().empty());
  EXPECT_FALSE(held.identity().has_value());
  EXPECT_TRUE(files_->openExclusive(tune));
}

TEST_F(WindowsFileSystemTest, ExclusiveOpenFailsWhileAnotherHandleIsOpen) {
  const fs::path tune = write(L"tune.txt", "4C2");
  HANDLE other = CreateFileW(tune.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const DeviceResult<std::unique_ptr<TuneFile>> held =
      files_->openExclusive(tune);
  EXPECT_EQ(held.status().kind(), DeviceFailure::kBusy);
  EXPECT_FALSE(held.status().reason().empty());
  DeviceResult<std::unique_ptr<TuneFile>> shared = files_->openForReading(tune);
  ASSERT_TRUE(shared);
  EXPECT_EQ(readAll(**shared), "4C2");
  CloseHandle(other);
}

TEST_F(WindowsFileSystemTest, OpensNeverCreateAndRefuseWhatIsNoFile) {
  for (const fs::path& name :
       {path(L"missing.txt"), path(L"sub"), fs::path(L"NUL"), fs::path(L"CON"),
        fs::path(L"")}) {
    if (name == path(L"sub")) fs::create_directory(name);
    EXPECT_FALSE(files_->openExclusive(name)) << name.string();
    EXPECT_FALSE(files_->openForReading(name)) << name.string();
  }
  EXPECT_FALSE(fs::exists(path(L"missing.txt")));
}

// Two names of one file, a hard link among them, have one identity.
TEST_F(WindowsFileSystemTest, IdentitiesTellFilesApart) {
  const fs::path tune = write(L"tune.txt", "4C2");
  const fs::path other = write(L"other.txt", "4C2");
  ASSERT_NE(CreateHardLinkW(path(L"hard.txt").c_str(), tune.c_str(), nullptr),
            0);
  const std::optional<FileIdentity> identity = files_->identityOf(tune);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(files_->identityOf(path(L"hard.txt")), identity);
  EXPECT_NE(files_->identityOf(other), identity);
  EXPECT_FALSE(files_->identityOf(path(L"missing")).has_value());
  DeviceResult<std::unique_ptr<TuneFile>> file =
      files_->openForReading(path(L"hard.txt"));
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)->identity(), identity);
}

TEST_F(WindowsFileSystemTest, AbandonedOrFailedReplacementsLeaveAllAsItWas) {
  const fs::path out = write(L"out.wav", "old");
  {
    DeviceResult<std::unique_ptr<ReplacementFile>> replacement =
        files_->beginReplacement(out);
    ASSERT_TRUE(replacement);
    EXPECT_TRUE(
        (*replacement)->write(reinterpret_cast<const uint8_t*>("new"), 3));
  }
  EXPECT_EQ(read(out), "old");
  const DeviceResult<std::unique_ptr<ReplacementFile>> refused =
      files_->beginReplacement(path(L"nowhere\\out.wav"));
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.status().kind(), DeviceFailure::kNotFound);
  EXPECT_FALSE(refused.status().reason().empty());
  DeviceResult<std::unique_ptr<ReplacementFile>> begun =
      files_->beginReplacement(out);
  ASSERT_TRUE(begun);
  std::unique_ptr<ReplacementFile> replacement = std::move(*begun);
  EXPECT_TRUE(replacement->write(reinterpret_cast<const uint8_t*>("new"), 3));
  EXPECT_TRUE(replacement->commit());
  EXPECT_EQ(replacement->commit().reason(), "already committed");
  EXPECT_FALSE(replacement->write(reinterpret_cast<const uint8_t*>("x"), 1));
  EXPECT_EQ(read(out), "new");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// Deeper than MAX_PATH, and names beyond any code page. (A name holding an
// unpaired surrogate opens on Windows too, but wine cannot store one.)
TEST_F(WindowsFileSystemTest, LongPathsAndAnyUnitsOpen) {
  std::wstring deep = dir_.wstring();
  std::vector<std::wstring> levels;
  for (int level = 0; level < 6; ++level) {
    deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + level));
    levels.push_back(L"\\\\?\\" + deep);
    ASSERT_NE(CreateDirectoryW(levels.back().c_str(), nullptr), 0);
  }
  // The C++ library cannot remove such a tree: it goes here, bottom up.
  struct RemoveOnExit {
    const std::vector<std::wstring>& levels;
    ~RemoveOnExit() {
      DeleteFileW((levels.back() + L"\\tune.txt").c_str());
      for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        RemoveDirectoryW(level->c_str());
      }
    }
  } removeOnExit{levels};
  const std::wstring tune = deep + L"\\tune.txt";
  ASSERT_GT(tune.size(), static_cast<size_t>(MAX_PATH));
  ASSERT_TRUE(
      files_->replaceFile(tune, reinterpret_cast<const uint8_t*>("8D"), 2));
  EXPECT_EQ(sizeOf(tune), 2);
  DeviceResult<std::unique_ptr<TuneFile>> file = files_->openExclusive(tune);
  ASSERT_TRUE(file);
  EXPECT_EQ(readAll(**file), "8D");

  const std::wstring odd =
      path(L"\u00e9t\u00e9 \u266a \U0001F3B5.txt").wstring();
  ASSERT_TRUE(
      files_->replaceFile(odd, reinterpret_cast<const uint8_t*>("4C"), 2));
  EXPECT_EQ(sizeOf(odd), 2);
  EXPECT_TRUE(files_->openExclusive(odd));
}

TEST_F(WindowsFileSystemTest, ReplaceFileWritesWholeAndLeavesNoTemporary) {
  const fs::path out = write(L"out.wav", "old contents");
  const std::string image = "RIFF new";
  ASSERT_TRUE(files_->replaceFile(
      out, reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  EXPECT_EQ(read(out), image);
  ASSERT_TRUE(files_->replaceFile(path(L"new.wav"),
                                  reinterpret_cast<const uint8_t*>("x"), 1));
  EXPECT_EQ(read(path(L"new.wav")), "x");
  fs::create_directory(path(L"sub"));
  EXPECT_FALSE(files_->replaceFile(path(L"sub"),
                                   reinterpret_cast<const uint8_t*>("x"), 1));
  EXPECT_FALSE(files_->replaceFile(path(L"nowhere\\out.wav"),
                                   reinterpret_cast<const uint8_t*>("x"), 1));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) {
    ++entries;
  }
  EXPECT_EQ(entries, 3);  // out.wav, new.wav, sub
}

}  // namespace
}  // namespace warblet
