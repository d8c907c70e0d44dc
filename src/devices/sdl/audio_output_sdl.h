// The audio output on SDL2, by its own name: the definition of
// makeSystemAudioOutput() on systems that play through SDL, and what the
// tests of that output create. The caller owns the output; see
// platform/audio_output.h for what each operation promises.
#pragma once

#include <memory>

#include "platform/audio_output.h"

namespace warblet {

std::unique_ptr<AudioOutput> makeSdlAudioOutput();

}  // namespace warblet
