// warblet-convert IN OUT: RTTTL to Warblet's notation and back.

#include <memory>
#include <new>
#include <vector>

#include "devices/system_devices.h"
#include "front/convert_command.h"

int main(int argc, char** argv) {
  using namespace warblet;
  prepareProcess();
  const std::vector<NativePath> arguments =
      toolArgumentsFromCommandLine(argc, argv);
  std::unique_ptr<StatusConsole> messages = makeSystemErrorConsole();
  std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  std::unique_ptr<RandomSource> random = makeSystemRandom();
  ConvertCommandDevices devices{*messages, *files, *random};
  try {
    return runConvertCommand(arguments, devices);
  } catch (const std::bad_alloc&) {
    // Nothing has been written: OUT is only replaced once the output is
    // complete.
    messages->emitLine(u"warblet-convert: not enough memory for this tune");
    return kConvertExitFailure;
  }
}
