// warblet-convert IN OUT: turns an RTTTL ringtone or a MIDI file into
// Warblet's notation, or a Warblet tune into RTTTL or a MIDI file; "-" is
// standard input or output. Each approximation, and a problem that stops
// the conversion, is a line "IN:LINE:COLUMN: ..." on the `messages`
// console. OUT is replaced whole, and only when the conversion succeeded.
// How the notations are chosen, and every option: docs/command-line.md.
#pragma once

#include <vector>

#include "front/tool_command_line.h"
#include "platform/native_path.h"

namespace warblet {

using ConvertCommandDevices = ToolDevices;

// Runs the command on its arguments (the program's name not included) and
// returns the exit code.
int runConvertCommand(const std::vector<NativePath>& arguments,
                      ConvertCommandDevices& devices);

}  // namespace warblet
