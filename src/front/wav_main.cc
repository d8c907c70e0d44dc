// warblet-wav TUNE OUT.wav: writes the WAV image that warblet would play for
// a tune file, to a file or to standard output.

#include <memory>
#include <new>
#include <vector>

#include "devices/system_devices.h"
#include "front/wav_command.h"

int main(int argc, char** argv) {
  using namespace warblet;
  // Before anything opens a file: a closed standard error would otherwise
  // hand its descriptor to the tune file, and the messages would go into it.
  prepareProcess();
  const std::vector<NativePath> arguments =
      toolArgumentsFromCommandLine(argc, argv);
  std::unique_ptr<StatusConsole> messages = makeSystemErrorConsole();
  std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  std::unique_ptr<RandomSource> random = makeSystemRandom();
  WavCommandDevices devices{*messages, *files, *random};
  NoteFrequencyTable frequencies;
  try {
    return runWavCommand(arguments, devices, frequencies);
  } catch (const std::bad_alloc&) {
    // Nothing has been written yet: OUT is only replaced once the image is
    // complete.
    messages->emitLine(u"warblet-wav: not enough memory for this tune");
    return kWavExitFailure;
  }
}
