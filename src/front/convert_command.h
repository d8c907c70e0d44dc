// warblet-convert IN OUT: turns an RTTTL ringtone or a MIDI file into
// Warblet's notation, or a Warblet tune into RTTTL or a MIDI file (--to
// says which, else OUT's extension or the other notation than IN's; IN's
// form decides what it is, --from says it instead). "-" is standard input
// for IN and standard output for OUT.
//
// Every approximation is a line "IN:LINE:COLUMN: 'TOKEN': wrote '...'
// instead (why)" on the `messages` console (standard error); --strict makes
// any of them an error. A problem that stops the conversion is a line
// "IN:LINE:COLUMN: ..." too. OUT is replaced whole or not at all, and only
// when the conversion succeeded: nothing is written before the output is
// complete. A random tempo (a negative TEMPO) is drawn from `random` as the
// player draws it.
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
