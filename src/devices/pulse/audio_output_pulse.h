// The audio backend on the desktop's sound server, spoken to in the
// PulseAudio protocol (PulseAudio itself, or PipeWire through
// pipewire-pulse) with libpulse, loaded at run time: the first of the
// system's backends on Linux (devices/pulse/system_audio_output.cc). It
// begins to connect as it is made.
#pragma once

#include <memory>

#include "platform/audio_front.h"

namespace warblet {

std::unique_ptr<AudioBackend> makePulseBackend(const SoundFormat& likely);

}  // namespace warblet
