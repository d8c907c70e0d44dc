// The system devices on POSIX, from the POSIX devices by their own names.
// The audio output is made in pulse/system_audio_output.cc: the sound
// server first, SDL2 where none answers.
#include "devices/system_devices.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "devices/posix/plain_line_console.h"
#include "devices/posix/posix_devices.h"

namespace warblet {

void prepareProcess() {
  openClosedStandardStreams();
#if defined(__GLIBC__)
  // Every thread shares the one heap: glibc would otherwise reserve 64 MiB
  // of address space for each thread that allocates (SDL's loading among
  // them), which a process under an address-space limit needs for its tune.
  // The threads here allocate little and seldom.
  mallopt(M_ARENA_MAX, 1);
#endif
}

std::unique_ptr<StatusConsole> makeSystemConsole() {
  return makeStandardOutputConsole();
}

void restoreSystemConsole() { restoreStandardOutputTerminal(); }

std::unique_ptr<StatusConsole> makeSystemErrorConsole() {
  return makeStandardErrorConsole();
}

std::unique_ptr<FileSystem> makeSystemFileSystem() {
  return makePosixFileSystem();
}

std::unique_ptr<Clock> makeSystemClock() { return makeMonotonicClock(); }

std::unique_ptr<RandomSource> makeSystemRandom() {
  return makeSystemRandomSource();
}

NativePath tunePathFromCommandLine(int argc, char** argv) {
  return NativePath(argc > 1 ? argv[1] : "");
}

void endProcessAfterRun(int /*exitCode*/) {}

std::vector<NativePath> toolArgumentsFromCommandLine(int argc, char** argv) {
  return std::vector<NativePath>(argv + std::min(argc, 1), argv + argc);
}

}  // namespace warblet
