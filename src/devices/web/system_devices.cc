// The system devices in the browser, from the web devices by their own
// names. The file system holds what the page hands it (web_devices.h).
#include "devices/system_devices.h"

#include <algorithm>

#include "devices/web/web_devices.h"

namespace warblet {

void prepareProcess() {}

// A new run's console speaks again after the Stop of an earlier run.
std::unique_ptr<StatusConsole> makeSystemConsole() {
  silenceWebConsoles(false);
  return makeWebConsole(WebStream::kStatus);
}

void restoreSystemConsole() { silenceWebConsoles(true); }

std::unique_ptr<StatusConsole> makeSystemErrorConsole() {
  return makeWebConsole(WebStream::kMessages);
}

std::unique_ptr<FileSystem> makeSystemFileSystem() {
  return std::make_unique<WebFileSystem>();
}

std::unique_ptr<Clock> makeSystemClock() { return makeWebClock(); }

std::unique_ptr<RandomSource> makeSystemRandom() { return makeWebRandom(); }

std::unique_ptr<AudioOutput> makeSystemAudioOutput(const SoundFormat& likely) {
  return makeAudioFront({makeWebAudioBackend}, likely);
}

NativePath tunePathFromCommandLine(int argc, char** argv) {
  return NativePath(argc > 1 ? argv[1] : "");
}

void endProcessAfterRun(int /*exitCode*/) {}

std::vector<NativePath> toolArgumentsFromCommandLine(int argc, char** argv) {
  return std::vector<NativePath>(argv + std::min(argc, 1), argv + argc);
}

}  // namespace warblet
