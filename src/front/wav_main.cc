// warblet-wav TUNE OUT.wav: writes the WAV image that warblet would play for
// a tune file, to a file or to standard output.

#include <vector>

#include "devices/system_devices.h"
#include "front/wav_command.h"

int main(int argc, char** argv) {
  using namespace warblet;
  const SystemTool tool = startSystemTool(argc, argv);
  return runToolMain("warblet-wav", tool.arguments,
                     {*tool.messages, *tool.files, *tool.random},
                     runWavCommand);
}
