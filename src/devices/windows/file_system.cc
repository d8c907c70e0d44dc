// Files on Windows. The size question takes the path literally
// (GetFileAttributesExW); the opens never create a file and refuse what is
// not a file on a disk (CON, NUL, pipes); paths longer than MAX_PATH go to
// the system in their "\\?\" form. A replacement is written to a hidden
// temporary beside its file (".warblet-PID-N"), marked for deletion until
// commit() flushes it and moves it over that file; on failure or
// abandonment it is deleted. Only the instants between the commit's
// clearing of that mark and the move can leave it behind. See the Files
// item of docs/windows.md.
#include "platform/file_system.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "devices/windows/system_error.h"
#include "devices/windows/windows_console.h"
#include "devices/windows/windows_devices.h"
#include "platform/text.h"

namespace warblet {
namespace {

DeviceStatus alreadyCommitted() {
  return DeviceStatus::failure(DeviceFailure::kClosed, "already committed");
}

// A path that names something other than a file on a disk.
DeviceStatus notARegularFile(const char* what) {
  return DeviceStatus::failure(DeviceFailure::kUnsupported, what);
}

constexpr size_t kPlainPathLimit = MAX_PATH - 12;  // CreateDirectory's limit
constexpr DWORD kMaxChunk = DWORD{1} << 30;
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What the size question found instead of a file.
constexpr char kDirectoryInstead[] = "it is a directory";
constexpr char kDeviceInstead[] = "it is a device";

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

// Under wine, a standard handle made from a descriptor of the Unix process
// that started the program has no volume, and GetFileInformationByHandle()
// fails on it; for a file on a disk FileIdInfo still tells the file's number
// (its low 64 bits are the file index on NTFS, and the inode under wine),
// and says a volume serial of 0 where it knows none. Pipes and devices get
// no such half identity: their numbers count in a space of their own.
std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) != 0) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
  }
  FILE_ID_INFO id{};
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) == 0) {
    return std::nullopt;
  }
  uint64_t number = 0;
  std::memcpy(&number, id.FileId.Identifier, sizeof number);
  const auto serial = static_cast<uint32_t>(id.VolumeSerialNumber);
  return FileIdentity{serial, number, serial != 0};
}

class WindowsTuneFile : public TuneFile {
 public:
  WindowsTuneFile(HANDLE handle, int64_t length)
      : handle_(handle), length_(length) {}
  ~WindowsTuneFile() override { closeHandle(); }
  WindowsTuneFile(const WindowsTuneFile&) = delete;
  WindowsTuneFile& operator=(const WindowsTuneFile&) = delete;

  DeviceResult<size_t> read(uint8_t* buffer, size_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return DeviceStatus::failure(DeviceFailure::kClosed,
                                   systemReason(ERROR_INVALID_HANDLE));
    }
    const DWORD chunk = size > kMaxChunk ? kMaxChunk : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(handle_, buffer, chunk, &got, nullptr) == 0) {
      return statusFromError(GetLastError());
    }
    return size_t{got};
  }
  int64_t length() override { return length_; }
  void close() override { closeHandle(); }
  std::optional<FileIdentity> identity() override {
    if (handle_ == INVALID_HANDLE_VALUE) return std::nullopt;
    return identityOfHandle(handle_);
  }

 private:
  void closeHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  HANDLE handle_;
  int64_t length_;
};

// Writes into something as it is (a device, a pipe, standard output): every
// piece goes out at once. Closes the handle only when it owns it.
class DirectOutput : public ReplacementFile {
 public:
  DirectOutput(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~DirectOutput() override {
    if (owned_) CloseHandle(handle_);
  }
  DirectOutput(const DirectOutput&) = delete;
  DirectOutput& operator=(const DirectOutput&) = delete;

  DeviceStatus write(const uint8_t* data, size_t size) override {
    if (committed_) return alreadyCommitted();
    if (!failure_.ok()) return failure_;
    if (!writeAllToHandle(handle_, data, size)) {
      failure_ = statusFromError(GetLastError());
    }
    return failure_;
  }
  DeviceStatus commit() override {
    if (committed_) return alreadyCommitted();
    committed_ = true;
    return failure_;
  }

 private:
  const HANDLE handle_;
  const bool owned_;
  DeviceStatus failure_;  // the first failure, which every later call answers
  bool committed_ = false;
};

std::wstring directoryOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L"";
  }
  return path.substr(0, separator + 1);
}

// A new hidden file beside `path`, open for writing; its name in
// `temporary`.
HANDLE createTemporaryBeside(const std::wstring& path,
                             std::wstring& temporary) {
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = directoryOf(path) + L".warblet-" +
                std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(InterlockedIncrement(&counter));
    HANDLE handle =
        CreateFileW(systemPath(temporary).c_str(), GENERIC_WRITE | DELETE, 0,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      return handle;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// Marks the open file for deletion when its last handle closes, or takes
// the mark back; false where the file system refuses.
bool markForDeletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Without `replace`, the commit's move places the file only where nothing
// stands yet, and fails otherwise.
class FileReplacement : public ReplacementFile {
 public:
  FileReplacement(HANDLE handle, std::wstring temporary, std::wstring target,
                  bool replace = true)
      : handle_(handle),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        replace_(replace),
        marked_(markForDeletion(handle_, true)) {}
  ~FileReplacement() override { abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  DeviceStatus write(const uint8_t* data, size_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE) return refusal();
    if (!writeAllToHandle(handle_, data, size)) fail(GetLastError());
    return failure_;
  }

  DeviceStatus commit() override {
    if (handle_ == INVALID_HANDLE_VALUE) return refusal();
    if (FlushFileBuffers(handle_) == 0 ||
        (marked_ && !markForDeletion(handle_, false))) {
      fail(GetLastError());
      return failure_;
    }
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    if (!closed ||
        MoveFileExW(systemPath(temporary_).c_str(), systemPath(target_).c_str(),
                    (replace_ ? MOVEFILE_REPLACE_EXISTING : 0) |
                        MOVEFILE_WRITE_THROUGH) == 0) {
      failure_ = statusFromError(GetLastError());
      DeleteFileW(systemPath(temporary_).c_str());
      temporary_.clear();
      return failure_;
    }
    temporary_.clear();
    return {};
  }

 private:
  // What a call after the end answers: the failure that ended it, or the
  // commit.
  DeviceStatus refusal() const {
    return failure_.ok() ? alreadyCommitted() : failure_;
  }
  void fail(DWORD error) {
    failure_ = statusFromError(error);
    abandon();
  }
  void abandon() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!temporary_.empty()) DeleteFileW(systemPath(temporary_).c_str());
    temporary_.clear();
  }

  HANDLE handle_;
  std::wstring temporary_;
  const std::wstring target_;
  const bool replace_;    // whether the commit may replace what stands there
  const bool marked_;     // whether closing the handle deletes the temporary
  DeviceStatus failure_;  // the failure that ended it, if one did
};

class WindowsFileSystem : public FileSystem {
 public:
  DeviceResult<int64_t> fileSize(const NativePath& path) override {
    const std::wstring& name = path.native();
    if (name.empty()) return statusFromError(ERROR_PATH_NOT_FOUND);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const std::wstring system = systemPath(name);
    if (GetFileAttributesExW(system.c_str(), GetFileExInfoStandard, &info) ==
        0) {
      return statusFromError(GetLastError());
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return notARegularFile(kDirectoryInstead);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      return notARegularFile(kDeviceInstead);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return linkedFileSize(system);
    }
    return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }

  // Share mode 0: while the program holds the tune, no other open of it
  // succeeds, and it fails while another handle is open. Read access only:
  // the program never writes its tune.
  DeviceResult<std::unique_ptr<TuneFile>> openExclusive(
      const NativePath& path) override {
    return openDiskFile(path.native(), 0);
  }

  DeviceResult<std::unique_ptr<TuneFile>> openForReading(
      const NativePath& path) override {
    return openDiskFile(path.native(), kShareAll);
  }

  std::optional<FileIdentity> identityOf(const NativePath& path) override {
    if (path.empty()) return std::nullopt;
    HANDLE handle = openAttributes(systemPath(path.native()));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileIdentity> identity = identityOfHandle(handle);
    CloseHandle(handle);
    return identity;
  }

  std::optional<FileIdentity> standardOutputIdentity() override {
    return identityOfHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  }

  bool standardOutputIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }

  std::optional<FileIdentity> standardInputIdentity() override {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE ||
        GetFileType(input) != FILE_TYPE_DISK) {
      return std::nullopt;
    }
    return identityOfHandle(input);
  }

  // A file on a disk, or a name not taken yet, is replaced whole through a
  // temporary file beside it (for a symbolic link: beside the file it
  // names); a device or a pipe that exists is written into; a directory and
  // a link that names nothing are refused.
  DeviceResult<std::unique_ptr<ReplacementFile>> beginReplacement(
      const NativePath& path) override {
    const std::wstring& name = path.native();
    if (name.empty()) return refuse(ERROR_PATH_NOT_FOUND);
    const std::wstring system = systemPath(name);
    const DWORD attributes = GetFileAttributesW(system.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return refuse(ERROR_DIRECTORY);
    }
    std::wstring target = name;
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      const std::optional<std::wstring> linked = linkTarget(system);
      if (!linked) return refuse(GetLastError());
      target = *linked;
    }
    HANDLE existing =
        CreateFileW(systemPath(target).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
      if (GetFileType(existing) != FILE_TYPE_DISK) {
        return replacement(std::make_unique<DirectOutput>(existing, true));
      }
      CloseHandle(existing);
    }
    std::wstring temporary;
    HANDLE handle = createTemporaryBeside(target, temporary);
    if (handle == INVALID_HANDLE_VALUE) return refuse(GetLastError());
    return replacement(
        std::make_unique<FileReplacement>(handle, temporary, target));
  }

  // A name that nothing stands at, written through a temporary beside it
  // and moved there only if it is still free at the commit.
  DeviceResult<std::unique_ptr<ReplacementFile>> beginNewFile(
      const NativePath& path) override {
    const std::wstring& name = path.native();
    if (name.empty()) return refuse(ERROR_PATH_NOT_FOUND);
    if (GetFileAttributesW(systemPath(name).c_str()) !=
        INVALID_FILE_ATTRIBUTES) {
      return refuse(ERROR_FILE_EXISTS);
    }
    std::wstring temporary;
    HANDLE handle = createTemporaryBeside(name, temporary);
    if (handle == INVALID_HANDLE_VALUE) return refuse(GetLastError());
    return replacement(
        std::make_unique<FileReplacement>(handle, temporary, name, false));
  }

  DeviceResult<std::unique_ptr<ReplacementFile>> beginStandardOutput()
      override {
    return replacement(
        std::make_unique<DirectOutput>(GetStdHandle(STD_OUTPUT_HANDLE), false));
  }

  // The end of a pipe's writers reads as ERROR_BROKEN_PIPE: the end of the
  // input, not a failure.
  DeviceStatus readStandardInput(std::string& bytes) override {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char chunk[65536];
    while (true) {
      DWORD got = 0;
      if (ReadFile(input, chunk, sizeof chunk, &got, nullptr) == 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
          return {};
        }
        return statusFromError(error);
      }
      if (got == 0) return {};
      bytes.append(chunk, got);
    }
  }

 private:
  static DeviceResult<std::unique_ptr<ReplacementFile>> refuse(DWORD error) {
    return statusFromError(error);
  }
  static DeviceResult<std::unique_ptr<ReplacementFile>> replacement(
      std::unique_ptr<ReplacementFile> out) {
    return DeviceResult<std::unique_ptr<ReplacementFile>>(std::move(out));
  }

  // An existing file on a disk, opened for reading with `share`; anything
  // else is refused as access denied.
  static DeviceResult<std::unique_ptr<TuneFile>> openDiskFile(
      const std::wstring& path, DWORD share) {
    if (path.empty()) return statusFromError(ERROR_PATH_NOT_FOUND);
    HANDLE handle =
        CreateFileW(systemPath(path).c_str(), GENERIC_READ, share, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return statusFromError(GetLastError());
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        GetFileSizeEx(handle, &size) == 0) {
      CloseHandle(handle);
      return statusFromError(ERROR_ACCESS_DENIED);
    }
    return DeviceResult<std::unique_ptr<TuneFile>>(
        std::make_unique<WindowsTuneFile>(handle, size.QuadPart));
  }

  // Opens whatever `path` names for its attributes only, links followed.
  static HANDLE openAttributes(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }

  // The size of what a reparse point (a symbolic link) names, like stat().
  static DeviceResult<int64_t> linkedFileSize(const std::wstring& path) {
    HANDLE handle = openAttributes(path);
    if (handle == INVALID_HANDLE_VALUE) return statusFromError(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!known) return statusFromError(error);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return notARegularFile(kDirectoryInstead);
    }
    return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }

  // The final path of what a link names; nothing for a link to nothing.
  static std::optional<std::wstring> linkTarget(const std::wstring& path) {
    HANDLE handle = openAttributes(path);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring target(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(
        handle, target.data(), static_cast<DWORD>(target.size()),
        FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= target.size()) return std::nullopt;
    target.resize(length);
    return target;
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeWindowsFileSystem() {
  return std::make_unique<WindowsFileSystem>();
}

}  // namespace warblet
