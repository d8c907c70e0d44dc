// warblet-wav TUNE OUT.wav: reads a tune file as the player does (size test,
// loading, tempo header, the too-long refusal, rendering in kTuneSound:
// 44100 Hz, 8 bits, volume 0.1), except that it opens the tune for reading
// only, shared with other holders, and writes the very WAV image the player
// would play, to OUT or, for OUT "-", to standard output. TUNE "-" is
// standard input, read to its end and decoded as a file is (an empty input
// is refused like an empty file).
//
// Messages (the stage lines, the tempo, wrong notes, failures) go to the
// `messages` console, which the program puts on standard error; --help and
// --version go to standard output. A random tempo is drawn from `random` as
// the player draws it, and its value is shown. The image is made piece by
// piece from the tune's plan as it is written (a few pieces in memory at a
// time, whatever the tune's length); OUT is still replaced whole or not at
// all, through a replacement that is committed only once every piece is in,
// and standard output gets each piece as soon as it is made. An OUT that is
// the open tune itself (the same file identity, by whatever name) is refused
// before anything is read, and a tune that cannot be read whole writes
// nothing. Failures to open, read or write name the path and the file
// system's reason.
//
// A tune in RTTTL (recognised by its form, or as --from says) is played as
// its conversion to Warblet's notation (tune/tune_reading.h): the image is
// the one this command writes for the converted text, and every
// approximation is shown among the messages.
#pragma once

#include <vector>

#include "front/tool_command_line.h"
#include "platform/native_path.h"
#include "synth/tone.h"

namespace warblet {

inline constexpr int kWavExitSuccess = 0;
inline constexpr int kWavExitFailure = 1;  // unreadable, too long, unwritable
inline constexpr int kWavExitUsage = 2;

using WavCommandDevices = ToolDevices;

// Runs the command on its arguments (the program's name not included) and
// returns the exit code. A tune with wrong notes is still written and ends
// with kWavExitSuccess: the wrong notes are rests in the image, as in the
// player.
int runWavCommand(const std::vector<NativePath>& arguments,
                  WavCommandDevices& devices,
                  const NoteFrequencyTable& frequencies);

}  // namespace warblet
