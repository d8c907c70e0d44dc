// warblet-wav TUNE OUT.wav: reads a tune file as the player does and writes
// the very WAV image the player would play (or, with its options, another
// shape of the same sound), to OUT or, for OUT "-", to standard output;
// TUNE "-" is standard input. The tune is opened for reading only. The
// messages go to `messages` (standard error), --help and --version to
// standard output. OUT is replaced whole or not at all, and an OUT that is
// the tune itself is refused before anything is read. See
// docs/command-line.md for the whole behaviour.
#pragma once

#include <vector>

#include "front/tool_command_line.h"
#include "platform/native_path.h"
#include "synth/tone.h"

namespace warblet {

using WavCommandDevices = ToolDevices;

// Runs the command on its arguments (the program's name not included) and
// returns the exit code. A tune with wrong notes is still written and ends
// with kExitSuccess: the wrong notes are rests in the image, as in the
// player.
int runWavCommand(const std::vector<NativePath>& arguments,
                  WavCommandDevices& devices);

}  // namespace warblet
