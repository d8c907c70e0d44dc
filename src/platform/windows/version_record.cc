// The version record on Windows: the VERSIONINFO resource that windres puts
// into every program (data/windows/program.rc.in), read back from the
// running program's own file on first use, as the same "Key=Value" texts
// that the ELF section holds on POSIX. Explorer shows it under the file's
// Properties, Details.
#include "platform/version_record.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace warblet {
namespace {

constexpr const wchar_t* kVersionKeys[] = {
    L"FileVersion", L"ProductVersion", L"ProductName", L"FileDescription",
    L"CompanyName", L"LegalCopyright", L"WebSite"};

std::wstring ownFileName() {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(),
                                            static_cast<DWORD>(name.size()));
    if (length == 0) return L"";
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

// The resource's first translation, as the "\StringFileInfo\llllcccc\" key.
std::wstring stringTablePath(const void* info) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* found = nullptr;
  UINT size = 0;
  if (VerQueryValueW(info, L"\\VarFileInfo\\Translation", &found, &size) == 0 ||
      size < sizeof(Translation)) {
    return L"\\StringFileInfo\\040904B0\\";
  }
  const auto* translation = static_cast<const Translation*>(found);
  wchar_t path[64];
  wsprintfW(path, L"\\StringFileInfo\\%04x%04x\\", translation->language,
            translation->codePage);
  return path;
}

std::string readVersionRecord() {
  const std::wstring file = ownFileName();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<unsigned char> info(size);
  if (GetFileVersionInfoW(file.c_str(), 0, size, info.data()) == 0) return "";
  const std::wstring table = stringTablePath(info.data());
  std::string record;
  for (const wchar_t* key : kVersionKeys) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = table + key;
    if (VerQueryValueW(info.data(), path.c_str(), &value, &length) == 0 ||
        value == nullptr) {
      continue;
    }
    const std::wstring_view text(
        static_cast<const wchar_t*>(value),
        wcsnlen(static_cast<const wchar_t*>(value), length));
    if (!record.empty()) record.push_back('\0');
    const std::wstring_view name(key);
    record += utf8FromText(Text(name.begin(), name.end())) + "=" +
              utf8FromText(Text(text.begin(), text.end()));
  }
  return record;
}

}  // namespace

std::string_view versionRecord() {
  static const std::string* const record = new std::string(readVersionRecord());
  return *record;
}

}  // namespace warblet
