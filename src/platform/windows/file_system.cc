// Files on Windows. The size question asks GetFileAttributesExW, which takes
// the path literally: FindFirstFileW would expand '*' and '?' in it and
// answer with the size of some other file. The opens never create a file
// (OPEN_EXISTING) and refuse anything that is not a file on a disk
// (devices such as CON or NUL, pipes). Paths longer than MAX_PATH are given
// to the system in their "\\?\" form, so that deep trees work without the
// system's long-path setting.
#include "platform/file_system.h"

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/windows/console.h"
#include "platform/windows/windows_devices.h"

namespace warblet {
namespace {

constexpr size_t kPlainPathLimit = MAX_PATH - 12;  // CreateDirectory's limit
constexpr DWORD kMaxReadChunk = DWORD{1} << 30;

bool startsWith(const std::wstring& text, std::wstring_view prefix) {
  return text.size() >= prefix.size() &&
         std::wstring_view(text).substr(0, prefix.size()) == prefix;
}

// The path as the system should get it: unchanged when it is short enough
// or already in a device or extended form, else its full "\\?\" form.
std::wstring systemPath(const std::wstring& path) {
  if (path.size() < kPlainPathLimit || startsWith(path, L"\\\\?\\") ||
      startsWith(path, L"\\\\.\\")) {
    return path;
  }
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length =
      GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

class WindowsTuneFile : public TuneFile {
 public:
  WindowsTuneFile(HANDLE handle, int64_t length)
      : handle_(handle), length_(length) {}
  ~WindowsTuneFile() override { closeHandle(); }
  WindowsTuneFile(const WindowsTuneFile&) = delete;
  WindowsTuneFile& operator=(const WindowsTuneFile&) = delete;

  size_t read(uint8_t* buffer, size_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    const DWORD chunk =
        size > kMaxReadChunk ? kMaxReadChunk : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(handle_, buffer, chunk, &got, nullptr) == 0) return 0;
    return got;
  }
  int64_t length() override { return length_; }
  bool seek(int64_t offset) override {
    if (handle_ == INVALID_HANDLE_VALUE || offset < 0) return false;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    return SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN) != 0;
  }
  void close() override { closeHandle(); }

 private:
  void closeHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  HANDLE handle_;
  int64_t length_;
};

// An existing file on a disk, opened for reading with `share`; nothing for
// anything else.
std::unique_ptr<TuneFile> openDiskFile(const std::wstring& path, DWORD share) {
  if (path.empty()) return nullptr;
  HANDLE handle =
      CreateFileW(systemPath(path).c_str(), GENERIC_READ, share, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      GetFileSizeEx(handle, &size) == 0) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<WindowsTuneFile>(handle, size.QuadPart);
}

// The size of what a reparse point (a symbolic link) names, like stat().
std::optional<int64_t> linkedFileSize(const std::wstring& path) {
  HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

bool writeInto(HANDLE handle, const uint8_t* data, size_t size) {
  const bool written = writeAllToHandle(handle, data, size);
  return CloseHandle(handle) != 0 && written;
}

std::wstring directoryOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
  }
  return path.substr(0, separator + 1);
}

// A new file beside `path`, open for writing; its name in `temporary`.
HANDLE createTemporaryBeside(const std::wstring& path,
                             std::wstring& temporary) {
  const std::wstring directory = directoryOf(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = directory;
    if (!temporary.empty() && temporary.back() != L'\\' &&
        temporary.back() != L'/' && temporary.back() != L':') {
      temporary += L'\\';
    }
    temporary += L".warblet-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(GetTickCount64() + attempt);
    HANDLE handle =
        CreateFileW(systemPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      return handle;
    }
  }
  return INVALID_HANDLE_VALUE;
}

bool replaceDiskFile(const std::wstring& path, const uint8_t* data,
                     size_t size) {
  std::wstring temporary;
  HANDLE handle = createTemporaryBeside(path, temporary);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool written =
      writeAllToHandle(handle, data, size) && FlushFileBuffers(handle) != 0;
  const bool closed = CloseHandle(handle) != 0;
  if (!written || !closed ||
      MoveFileExW(systemPath(temporary).c_str(), systemPath(path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    DeleteFileW(systemPath(temporary).c_str());
    return false;
  }
  return true;
}

class WindowsFileSystem : public FileSystem {
 public:
  std::optional<int64_t> fileSize(const std::filesystem::path& path) override {
    const std::wstring& name = path.native();
    if (name.empty()) return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const std::wstring system = systemPath(name);
    if (GetFileAttributesExW(system.c_str(), GetFileExInfoStandard, &info) ==
            0 ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      return std::nullopt;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return linkedFileSize(system);
    }
    return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }

  // Share mode 0: while the program holds the tune, no other open of it
  // succeeds, and it fails while another handle is open. Read access only:
  // the program never writes its tune.
  std::unique_ptr<TuneFile> openExclusive(
      const std::filesystem::path& path) override {
    return openDiskFile(path.native(), 0);
  }

  std::unique_ptr<TuneFile> openForReading(
      const std::filesystem::path& path) override {
    return openDiskFile(path.native(),
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  }

  // A file on a disk, or a name not taken yet, is replaced whole through a
  // temporary file beside it; a device or a pipe that exists is written
  // into; a directory is refused.
  bool replaceFile(const std::filesystem::path& path, const uint8_t* data,
                   size_t size) override {
    const std::wstring& name = path.native();
    if (name.empty()) return false;
    const std::wstring system = systemPath(name);
    const DWORD attributes = GetFileAttributesW(system.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return false;
    }
    HANDLE existing = CreateFileW(
        system.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
      if (GetFileType(existing) != FILE_TYPE_DISK) {
        return writeInto(existing, data, size);
      }
      CloseHandle(existing);
    }
    return replaceDiskFile(name, data, size);
  }

  bool writeStandardOutput(const uint8_t* data, size_t size) override {
    return writeAllToHandle(GetStdHandle(STD_OUTPUT_HANDLE), data, size);
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeWindowsFileSystem() {
  return std::make_unique<WindowsFileSystem>();
}

}  // namespace warblet
