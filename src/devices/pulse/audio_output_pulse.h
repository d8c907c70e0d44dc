// The audio output on the desktop's sound server, spoken to directly in the
// PulseAudio protocol (PulseAudio itself, or PipeWire through
// pipewire-pulse) with libpulse, which is loaded at run time. What the tests
// of that output create, and the first choice of the system's audio output
// on Linux, SDL2 being its fallback. The caller owns the output; see
// platform/audio_output.h for what each operation promises.
#pragma once

#include <memory>

#include "platform/audio_output.h"

namespace warblet {

std::unique_ptr<AudioOutput> makePulseAudioOutput();

}  // namespace warblet
