// warblet TUNE: plays a tune file once, reporting every stage on the console.
//
// The close events are prepared before anything else, so that every thread
// started later (the audio output's among them) leaves them to the watcher.
// Every path of the run ends with exit code 0; a close event or an interrupt
// key ends the process by its signal instead (see devices/close_events.h).

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>

#include "devices/close_events.h"
#include "devices/system_devices.h"
#include "front/player.h"

namespace {

// How long the close path waits for the main routine to let go of the
// resources; past it the process ends without the release (well within the
// close events' own bound).
constexpr std::chrono::milliseconds kReleaseWait{1000};

// A run that cannot go on (memory exhausted, say) still puts the terminal
// back before it aborts.
[[noreturn]] void restoreAndAbort() {
  warblet::restoreSystemConsole();
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace warblet;
  prepareProcess();
  prepareCloseEvents();
  std::set_terminate(restoreAndAbort);
  // First of the devices: the audio output begins to load its library and
  // to reach the sound server at once, while the rest starts.
  std::unique_ptr<AudioOutput> audio = makeSystemAudioOutput(kTuneFormat);
  const NativePath tunePath = tunePathFromCommandLine(argc, argv);
  std::unique_ptr<StatusConsole> console = makeSystemConsole();
  std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  std::unique_ptr<Clock> clock = makeSystemClock();
  std::unique_ptr<RandomSource> random = makeSystemRandom();
  Platform platform{*console, *files, *clock, *random, *audio};
  PlayerResources resources;
  watchCloseEvents({.restoreConsole = restoreSystemConsole,
                    .releaseResources = [&resources] {
                      releaseResourcesAndKeepThem(resources, kReleaseWait);
                    }});

  runPlayer(platform, resources, tunePath);
  releaseResources(resources);
  stopReleasingOnClose();
  restoreSystemConsole();
  endProcessAfterRun(0);
  return 0;
}
