// The audio output on SDL2, by its own name: the fallback of the system's
// audio output on Linux (devices/pulse/system_audio_output.cc), and what the
// tests of that output create. The caller owns the output; see
// platform/audio_output.h for what each operation promises.
#pragma once

#include <memory>

#include "platform/audio_output.h"

namespace warblet {

std::unique_ptr<AudioOutput> makeSdlAudioOutput();

}  // namespace warblet
