// warblet TUNE: plays a tune file once, reporting every stage on the console.
//
// The close events are prepared before anything else, so that every thread
// started later (the audio output's among them) leaves them to the watcher.
// Every path of the run ends with exit code 0; a close event or an interrupt
// key ends the process by its signal instead (see platform/close_events.h).

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "front/player.h"
#include "platform/close_events.h"
#include "platform/linux/linux_platform.h"

namespace {

// The close path keeps the resource lock once it has released everything, so
// that the main routine blocks at its next use of a resource instead of
// touching a released one while the process ends.
void releaseAndHold(warblet::PlayerResources& resources) {
  warblet::releaseResources(resources);
  resources.lock.lock();
}

// A run that cannot go on (memory exhausted, say) still puts the terminal
// back before it aborts.
[[noreturn]] void restoreAndAbort() {
  warblet::restoreStandardOutputTerminal();
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace warblet;
  openClosedStandardStreams();
  prepareCloseEvents();
  std::set_terminate(restoreAndAbort);
  const std::string tunePath = argc > 1 ? argv[1] : "";
  NoteFrequencyTable frequencies;
  std::unique_ptr<StatusConsole> console = makeStandardOutputConsole();
  std::unique_ptr<FileSystem> files = makePosixFileSystem();
  std::unique_ptr<Clock> clock = makeMonotonicClock();
  std::unique_ptr<RandomSource> random = makeSystemRandomSource();
  std::unique_ptr<AudioOutput> audio = makeSdlAudioOutput();
  Platform platform{*console, *files, *clock, *random, *audio};
  PlayerResources resources;
  watchCloseEvents(
      {.restoreConsole = restoreStandardOutputTerminal,
       .releaseResources = [&resources] { releaseAndHold(resources); }});

  runPlayer(platform, resources, frequencies, tunePath);
  releaseResources(resources);
  stopReleasingOnClose();
  restoreStandardOutputTerminal();
  return 0;
}
