// The system devices on Windows, from the Windows devices by their own names.
#include "devices/system_devices.h"

#include <windows.h>

// After windows.h, whose types it needs.
#include <shellapi.h>

#include "devices/windows/error_line_console.h"
#include "devices/windows/windows_console.h"
#include "devices/windows/windows_devices.h"
#include "platform/command_line.h"

namespace warblet {

// No dialog box, ever: a missing device or DLL, or a crash, fails the call
// or ends the process instead of waiting for a user to click.
void prepareProcess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
}

std::unique_ptr<StatusConsole> makeSystemConsole() {
  return std::make_unique<WindowsConsole>(standardOutputSession());
}

void restoreSystemConsole() { standardOutputSession().restore(); }

std::unique_ptr<StatusConsole> makeSystemErrorConsole() {
  return makeStandardErrorConsole();
}

std::unique_ptr<FileSystem> makeSystemFileSystem() {
  return makeWindowsFileSystem();
}

std::unique_ptr<Clock> makeSystemClock() { return makeWindowsClock(); }

std::unique_ptr<RandomSource> makeSystemRandom() { return makeWindowsRandom(); }

std::unique_ptr<AudioOutput> makeSystemAudioOutput(const SoundFormat& likely) {
  return makeAudioFront({makeDirectSoundBackend}, likely);
}

// The command line as the system holds it, split by the program's own rules
// (the C run-time's argv follows other rules for quotes and backslashes).
NativePath tunePathFromCommandLine(int /*argc*/, char** /*argv*/) {
  const wchar_t* line = GetCommandLineW();
  const Text path =
      tunePathFromCommandLine(line == nullptr ? Text() : textFromWide(line));
  return NativePath(wideFromText(path));
}

void endProcessAfterRun(int exitCode) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
}

std::vector<NativePath> toolArgumentsFromCommandLine(int /*argc*/,
                                                     char** /*argv*/) {
  std::vector<NativePath> arguments;
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (split == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    arguments.emplace_back(std::wstring(split[i]));
  }
  LocalFree(split);
  return arguments;
}

}  // namespace warblet
