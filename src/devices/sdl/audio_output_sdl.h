// The audio backend on SDL2, loaded at run time: the system's backend on
// Linux where no sound server answers (devices/pulse/system_audio_output.cc).
// Its library begins to load as it is made.
#pragma once

#include <memory>

#include "platform/audio_front.h"

namespace warblet {

std::unique_ptr<AudioBackend> makeSdlBackend(const SoundFormat& likely);

}  // namespace warblet
