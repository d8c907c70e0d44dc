// warblet-convert IN OUT: between Warblet's notation, RTTTL and MIDI files,
// or --check and --list without writing.

#include "devices/system_devices.h"
#include "front/convert_command.h"

int main(int argc, char** argv) {
  using namespace warblet;
  const SystemTool tool = startSystemTool(argc, argv);
  return runToolMain("warblet-convert", tool.arguments,
                     {*tool.messages, *tool.files, *tool.random},
                     runConvertCommand);
}
