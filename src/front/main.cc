// warblet TUNE: plays a tune file once, reporting every stage on the console.

#include <memory>
#include <string>

#include "front/player.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  using namespace warblet;
  const std::string tunePath = argc > 1 ? argv[1] : "";
  NoteFrequencyTable frequencies;
  std::unique_ptr<StatusConsole> console = makeStandardOutputConsole();
  std::unique_ptr<FileSystem> files = makePosixFileSystem();
  std::unique_ptr<Clock> clock = makeMonotonicClock();
  std::unique_ptr<RandomSource> random = makeSystemRandomSource();
  std::unique_ptr<AudioOutput> audio = makeSdlAudioOutput();
  Platform platform{*console, *files, *clock, *random, *audio};
  PlayerResources resources;
  runPlayer(platform, resources, frequencies, tunePath);
  releaseResources(resources);
  return 0;
}
