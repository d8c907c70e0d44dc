// An audio output that plays through a first output where that one opens,
// and through a second one where it does not: the second is made only then,
// so that nothing of it is loaded or started while the first will do.
//
// initAudioOutput() tries the first output's init (which keeps its own
// bound); where that fails, it makes the second output and tries its init.
// Every other operation goes to the output that opened, or does nothing
// before one has. closeAudioOutput() closes both outputs that exist, and
// may run from another thread while an init waits: the outputs themselves
// are safe for that. See platform/audio_output.h for what each operation
// promises.
#pragma once

#include <functional>
#include <memory>

#include "platform/audio_output.h"

namespace warblet {

std::unique_ptr<AudioOutput> makeFallbackAudioOutput(
    std::unique_ptr<AudioOutput> first,
    std::function<std::unique_ptr<AudioOutput>()> makeSecond);

}  // namespace warblet
