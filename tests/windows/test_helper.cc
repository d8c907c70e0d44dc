// What the Windows whole-program tests need of Windows itself, run under
// wine beside the programs:
//
//   windows_test_helper hold PATH   opens PATH with no sharing, prints
//                                   "held" and keeps it open until its
//                                   standard input ends (exit 3 if the
//                                   open fails)
//   windows_test_helper run HEX     starts a program on the exact command
//                                   line HEX (UTF-16 code units, four hex
//                                   digits each), with this process's
//                                   standard handles, and exits with its
//                                   exit code
//   windows_test_helper console ATTRIBUTE TITLE HEX
//                                   sets the console's text attribute (a
//                                   number) and title first, as a shell
//                                   would have left them, runs HEX, then
//                                   writes "after" in whatever attribute
//                                   the console then has
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

int hold(const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  char byte = 0;
  DWORD got = 0;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, &byte, 1, &got, nullptr) != 0 && got > 0) {
  }
  CloseHandle(file);
  return 0;
}

bool decodeHex(const wchar_t* hex, std::wstring& out) {
  const size_t length = std::wcslen(hex);
  if (length % 4 != 0) return false;
  for (size_t at = 0; at < length; at += 4) {
    wchar_t unit = 0;
    for (size_t digit = 0; digit < 4; ++digit) {
      const wchar_t c = hex[at + digit];
      int value = 0;
      if (c >= L'0' && c <= L'9') {
        value = c - L'0';
      } else if (c >= L'a' && c <= L'f') {
        value = c - L'a' + 10;
      } else if (c >= L'A' && c <= L'F') {
        value = c - L'A' + 10;
      } else {
        return false;
      }
      unit = static_cast<wchar_t>(unit * 16 + value);
    }
    out.push_back(unit);
  }
  return true;
}

int run(const wchar_t* hex) {
  std::wstring commandLine;
  if (!decodeHex(hex, commandLine)) return 4;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                     nullptr, nullptr, &startup, &process) == 0) {
    return 5;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 6;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int runInConsole(const wchar_t* attribute, const wchar_t* title,
                 const wchar_t* hex) {
  SetConsoleTextAttribute(
      GetStdHandle(STD_OUTPUT_HANDLE),
      static_cast<WORD>(std::wcstoul(attribute, nullptr, 0)));
  SetConsoleTitleW(title);
  const int code = run(hex);
  DWORD written = 0;
  WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), L"after\r\n", 7, &written,
                nullptr);
  return code;
}

}  // namespace

// The entry point of a console program that takes its arguments in UTF-16.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"hold") == 0) return hold(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"run") == 0) return run(argv[2]);
  if (argc == 5 && std::wcscmp(argv[1], L"console") == 0) {
    return runInConsole(argv[2], argv[3], argv[4]);
  }
  std::fputs(
      "usage: windows_test_helper hold PATH | run HEX | "
      "console ATTRIBUTE TITLE HEX\n",
      stderr);
  return 2;
}
