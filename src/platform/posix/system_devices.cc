// The system devices on POSIX, from the POSIX devices by their own names.
// The audio output is SDL's (sdl/system_audio_output.cc).
#include "platform/system_devices.h"

#include "platform/posix/posix_devices.h"
#include "platform/posix/stderr_console.h"

namespace warblet {

void prepareProcess() { openClosedStandardStreams(); }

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

}  // namespace warblet
