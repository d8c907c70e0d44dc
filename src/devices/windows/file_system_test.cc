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
  // What one read of up to 16 bytes gives; nothing when it failed.
  static std::optional<std::string> readOnce(TuneFile& file) {
    uint8_t bytes[16];
    const DeviceResult<size_t> got = file.read(bytes, sizeof bytes);
    if (!got) return std::nullopt;
    return std::string(bytes, bytes + *got);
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
// Names do not heed case; devices have no size (tests/contracts has files,
// folders and missing names).
TEST_F(WindowsFileSystemTest, SizeOnlyForFilesAndNeverThroughWildcards) {
  write(L"tune.txt", "4C2 8D2");
  const std::pair<fs::path, std::optional<int64_t>> cases[] = {
      {path(L"TUNE.TXT"), 7},
      {path(L"*.txt"), std::nullopt},
      {path(L"tune.tx?"), std::nullopt},
      {path(L"t*"), std::nullopt},
      {L"NUL", std::nullopt},
      {L"CON", std::nullopt},
  };
  for (const auto& [name, size] : cases) {
    EXPECT_EQ(sizeOf(name), size) << name.string();
  }
}

// The system enforces the share mode on every opener: while the file is
// held, a shared open fails too (tests/contracts has the exclusive ones).
TEST_F(WindowsFileSystemTest, ExclusiveOpenKeepsEveryOtherOpenerOut) {
  const fs::path tune = write(L"tune.txt", "4C2 8D2");
  DeviceResult<std::unique_ptr<TuneFile>> held = files_->openExclusive(tune);
  ASSERT_TRUE(held);
  const DeviceResult<std::unique_ptr<TuneFile>> shared =
      files_->openForReading(tune);
  EXPECT_EQ(shared.status().kind(), DeviceFailure::kBusy);
  EXPECT_FALSE(shared.status().reason().empty());
  (*held)->close();
  DeviceResult<std::unique_ptr<TuneFile>> again = files_->openForReading(tune);
  ASSERT_TRUE(again);
  EXPECT_EQ(readOnce(**again), "4C2 8D2");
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
  EXPECT_EQ(readOnce(**shared), "4C2");
  CloseHandle(other);
}

// Devices such as NUL and CON are no files on a disk (tests/contracts has
// missing names and folders).
TEST_F(WindowsFileSystemTest, OpensRefuseDevices) {
  for (const fs::path& name : {fs::path(L"NUL"), fs::path(L"CON")}) {
    EXPECT_FALSE(files_->openExclusive(name)) << name.string();
    EXPECT_FALSE(files_->openForReading(name)) << name.string();
  }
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
  EXPECT_EQ(readOnce(**file), "8D");

  const std::wstring odd =
      path(L"\u00e9t\u00e9 \u266a \U0001F3B5.txt").wstring();
  ASSERT_TRUE(
      files_->replaceFile(odd, reinterpret_cast<const uint8_t*>("4C"), 2));
  EXPECT_EQ(sizeOf(odd), 2);
  EXPECT_TRUE(files_->openExclusive(odd));
}

// A new file is placed only where nothing stands: a file there at the start
// is refused at once, and one that comes to stand there before the commit
// makes the commit fail and stays as it is; no temporary is left.
TEST_F(WindowsFileSystemTest, ANewFileNeverReplacesWhatStandsThere) {
  const auto bytes = [](const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
  };
  const auto read = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const fs::path out = path(L"new.wav");
  EXPECT_TRUE(files_->writeNewFile(out, bytes("RIFF"), 4));
  EXPECT_EQ(read(out), "RIFF");
  EXPECT_FALSE(files_->writeNewFile(out, bytes("WAVE"), 4));
  EXPECT_EQ(read(out), "RIFF");
  const fs::path raced = path(L"raced.wav");
  DeviceResult<std::unique_ptr<ReplacementFile>> begun =
      files_->beginNewFile(raced);
  ASSERT_TRUE(begun) << begun.status().reason();
  ASSERT_TRUE((*begun)->write(bytes("RIFFWAVE"), 8));
  write(L"raced.wav", "theirs");
  EXPECT_FALSE((*begun)->commit());
  EXPECT_EQ(read(raced), "theirs");
  begun = DeviceStatus::failure(DeviceFailure::kClosed, "");
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    static_cast<void>(entry);
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace warblet
